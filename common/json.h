#pragma once
#include <string>
#include <string_view>

// A JSON string literal (with its quotes) for the text.
std::string jsonQuote(std::string_view text);
