/*
 * Draws bytes from libsodium, set up once even when threads race for the first call, and spells
 * them in hexadecimal.
 */
#include "common/random.h"

#include <sodium.h>

#include <cstdlib>
#include <mutex>
#include <vector>

std::string randomHex(std::size_t bytes) {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();
  });
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes);
  for (unsigned char b : raw) {
    // The high half goes first, so 0xA7 becomes "a7".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
