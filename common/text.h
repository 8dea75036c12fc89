#pragma once
#include <string_view>

// Whether a key as received names the given ASCII name, letter case aside. Folding is the simple
// Unicode one restricted to what can equal an ASCII name: ASCII letters, plus the Kelvin sign for
// k and the long s for s.
bool keyMatches(std::string_view given, std::string_view name);

// The value of one hexadecimal digit (either letter case), or -1.
int hexValue(char c);
