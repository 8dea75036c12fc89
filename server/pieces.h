#pragma once
#include <string_view>

// The constant pieces of the user interface, compiled in from web/ (path relative to web/).
// An unknown name gives the empty text.
std::string_view webPiece(std::string_view name);
