/*
 * Converts between bytes and Base64 text with libsodium, using the same variant both ways so that
 * decoding reverses encoding.
 */
#include "common/base64.h"

#include <sodium.h>

std::string base64Encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  // Three bytes for every four characters, plus 3 because the division rounds down: 10 characters
  // reserve 9 bytes.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return Fault{"not standard Base64"};
  // Given an end pointer, libsodium stops at a foreign character and still succeeds, so leftovers
  // must be detected here.
  if (end != text.data() + text.size()) return Fault{"text after the Base64"};
  out.resize(len);
  return out;
}
