// The probe's reading of a served page, against the leftmost match of each mark's pattern worked
// out the slow way: every start, every length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/probe.h"
#include "host/settings.h"

namespace {

// The precision caps the dump at 400 bytes and is needed in any case, since a string_view has no
// terminating zero. abort() makes the fuzzer record the input as a crash.
void fail(const char* what, std::string_view page) {
  std::fprintf(stderr, "probe: %s\npage (%zu bytes): %.*s\n", what, page.size(),
               static_cast<int>(page.size() < 400 ? page.size() : 400), page.data());
  std::abort();
}

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool versionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool lowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The group of the leftmost match of prefix([class]+)", or nothing.
template <class Allowed>
bool leftmost(std::string_view page, std::string_view prefix, Allowed allowed, std::string& group) {
  // A mark whose body does not fit does not end the search: data-app="a1" data-app="b" gives b,
  // because 1 is no letter and a later start matches. Without a match, group stays as it was.
  for (std::size_t start = 0; start + prefix.size() <= page.size(); ++start) {
    if (page.substr(start, prefix.size()) != prefix) continue;
    std::size_t from = start + prefix.size();
    // Starting at 1 refuses an empty body, and the strict < keeps page[from + len] inside the
    // page.
    for (std::size_t len = 1; from + len < page.size(); ++len) {
      std::string_view body = page.substr(from, len);
      bool fits = true;
      for (char c : body) fits = fits && allowed(c);
      if (!fits) break;
      if (page[from + len] == '"') {
        group = std::string(body);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 8192) return 0;  // the slow reference is quadratic
  std::string_view page(reinterpret_cast<const char*>(bytes), size);
  Probe got = scanPage(page);

  std::string id, version, token;
  // Only the leftmost full match counts: another name there makes it a stranger's page even if
  // appID follows later.
  bool found = leftmost(page, "data-app=\"", letter, id) && id == appID;
  if (got.found != found) fail(found ? "a page of this program is not recognised" : "a stranger's page is taken for ours", page);
  // For a stranger's page both strings stay empty, so the probe must report no version and no
  // token either.
  if (found) {
    leftmost(page, "data-version=\"", versionChar, version);
    leftmost(page, "var TOKEN = \"", lowerHex, token);
  }
  if (got.version != version) fail("another version is read", page);
  if (got.token != token) fail("another token is read", page);
  return 0;
}
