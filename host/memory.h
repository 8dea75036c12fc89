#pragma once
#include <cstddef>

// What the program asks of the system's memory beyond new and delete.

// Asks for large pages under a fresh buffer that is about to be filled: a 40 MiB request body then
// costs a few dozen page faults instead of ten thousand. Only a hint; where it cannot be had,
// nothing changes.
void preferLargePages(void* start, std::size_t size);
