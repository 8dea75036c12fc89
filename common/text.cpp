/*
 * Compares received keys with ASCII names and reads hexadecimal digits, independent of the locale.
 */
#include "common/text.h"

namespace {
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }
}  // namespace

bool keyMatches(std::string_view given, std::string_view name) {
  const auto* p = reinterpret_cast<const unsigned char*>(given.data());
  const auto* end = p + given.size();
  // One name character may consume one, two or three bytes of given, so the byte lengths cannot be
  // compared beforehand.
  for (char ch : name) {
    unsigned char c = lower(static_cast<unsigned char>(ch));
    if (p == end) return false;
    if (*p < 0x80) {
      if (lower(*p) != c) return false;
      ++p;
    } else if (c == 'k' && end - p >= 3 && p[0] == 0xE2 && p[1] == 0x84 && p[2] == 0xAA) {
      p += 3;
    } else if (c == 's' && end - p >= 2 && p[0] == 0xC5 && p[1] == 0xBF) {
      p += 2;
    } else {
      return false;
    }
  }
  // Leftover bytes mean a longer key: "names" does not match "name".
  return p == end;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
