#pragma once
#include <string_view>

// Libraries the program loads only when it first needs them, so that starting costs nothing of
// them. A library is named by what it is ("curl"); each system knows its file.

// The address of a function of the library, which is loaded at the first call; null when the
// library or the function cannot be had.
void* libraryFunction(std::string_view library, std::string_view function);
