#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The length (1 to 4) of the well-formed UTF-8 sequence at the start of text, or 0 when there is
// none: a stray or cut byte, an overlong form, a surrogate, or a code point above U+10FFFF.
std::size_t utf8Length(std::string_view text);

// The code point of the first sequence of text, which utf8Length found well formed.
char32_t utf8Decode(std::string_view text, std::size_t length);

void appendUtf8(std::string& out, char32_t c);
