#pragma once
// Shared by the Linux files of the OS layer, and by nothing outside it.
#include <string>
#include <string_view>

// "<step> <path>: <the system's text for err>".
std::string osFailure(std::string_view step, std::string_view path, int err);

// Writes all the bytes to an open descriptor; gives 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);
