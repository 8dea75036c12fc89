/*
 * Measures, decodes and encodes single UTF-8 sequences. The checking is done in utf8Length, whose
 * nonzero result must be passed to utf8Decode, while appendUtf8 expects a valid code point.
 */
#include "common/utf8.h"

namespace {
bool inRange(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }
}  // namespace

std::size_t utf8Length(std::string_view s) {
  if (s.empty()) return 0;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b = at(0);
  if (b < 0x80) return 1;
  std::size_t need;
  // These limits apply to the second byte, which some lead bytes restrict further; later bytes
  // take the full range.
  unsigned char lo = 0x80, hi = 0xBF;
  if (inRange(b, 0xC2, 0xDF)) {
    need = 2;
  } else if (inRange(b, 0xE0, 0xEF)) {
    need = 3;
    // After E0 a lower second byte would be overlong, and after ED a higher one would encode a
    // surrogate.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (inRange(b, 0xF0, 0xF4)) {
    need = 4;
    // F0 has the same overlong limit, and F4 must stay within U+10FFFF.
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The size test comes first so that at(1) cannot read past the end.
  if (s.size() < need || !inRange(at(1), lo, hi)) return 0;
  for (std::size_t i = 2; i < need; ++i) {
    if (!inRange(at(i), 0x80, 0xBF)) return 0;
  }
  return need;
}

char32_t utf8Decode(std::string_view s, std::size_t length) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  static const unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The length selects the mask for the lead byte. For E2 82 AC it leaves 2, and the next bytes
  // make it 0x82 and then 0x20AC.
  char32_t c = at(0) & leadMask[length];
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (at(i) & 0x3F);
  return c;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
