// Page assembly with user data: script-safe text holds no "<" and no line or paragraph separator
// and is still the same JSON value; the data never brings the access token, a tag or a separator
// into the page.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "host/app_state.h"
#include "server/page.h"
#include "tests/fuzz/json_reference.h"

namespace {

void fail(const char* what, std::string_view a, std::string_view b = {}) {
  std::fprintf(stderr, "page assembly: %s\ninput: %.*s\nsecond input: %.*s\n", what,
               static_cast<int>(a.size() < 400 ? a.size() : 400), a.data(),
               static_cast<int>(b.size() < 400 ? b.size() : 400), b.data());
  std::abort();
}

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The placeholders, so that templates and data made from them are quickly found.
constexpr std::string_view names[] = {"__BASEHTML__", "__BASECSS__", "__BASEJS__", "__CORE__",
                                      "__SIG__", "__TOKEN__", "__EMBLEM__", "__LOGO__", "__TITLE__",
                                      "__VERSION__", "__APPID__", "__DATA__", "__PARTS__"};

// A text from the input where a byte 0x01 to 0x0D stands for a placeholder.
std::string withNames(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 1 && u <= 13) out += names[u - 1];
    else out += c;
  }
  return out;
}

// The templates are the program's own valid UTF-8; a stray byte next to a placeholder could
// otherwise pair with the data's first byte.
std::string validOnly(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t n = ref::utf8Length(text);
    if (n) out.append(text.substr(0, n));
    text.remove_prefix(n ? n : 1);
  }
  return out;
}

// Data as decodeRaw gives it: exactly one JSON value, from its first byte to its last.
bool oneValue(std::string_view json) {
  ref::Result r = ref::parse(json);
  return r.ok && r.begin == 0 && r.end == json.size();
}

void checkScriptSafe(std::string_view json) {
  std::string safe = scriptSafe(json);
  if (safe.find('<') != std::string::npos) fail("a \"<\" is left in script-safe text", json);
  if (safe.find("\xE2\x80\xA8") != std::string::npos || safe.find("\xE2\x80\xA9") != std::string::npos)
    fail("a line or paragraph separator is left in script-safe text", json);
  ref::Result before = ref::parse(json);
  if (!before.ok) return;
  ref::Result after = ref::parse(safe);
  if (!after.ok || after.events != before.events) fail("script-safe text is another JSON value", json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider in(bytes, size);
  std::string tmpl = validOnly(withNames(in.ConsumeRandomLengthString(2048)));
  std::optional<std::string> data;
  if (in.ConsumeBool()) data = withNames(in.ConsumeRandomLengthString(2048));
  std::optional<std::string> parts;
  if (in.ConsumeBool()) {
    std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 6);
    std::string list = "[";
    for (std::size_t k = 0; k < n; ++k) {
      std::string p = withNames(in.ConsumeRandomLengthString(256));
      checkScriptSafe(p);
      list += (k ? "," : "") + jsonQuote(p);
    }
    parts = list + "]";
  }
  if (data) checkScriptSafe(*data);

  // The page without any user data is the measure: whatever the data, the page has no more tokens,
  // tags or separators than that one. A new token each time, so that the fuzzer cannot learn it
  // from the comparisons and write it into the data.
  setAccessToken(newToken());
  const std::string& token = accessToken();
  std::string page = fillPage(tmpl, data, parts);
  std::string bare = fillPage(tmpl, std::nullopt, std::nullopt);
  std::string_view shown = data ? std::string_view(*data) : std::string_view{};
  if (count(page, token) != count(bare, token)) fail("the data brought the access token into the page", tmpl, shown);
  if (count(page, "<") != count(bare, "<")) fail("the data brought a \"<\" into the page", tmpl, shown);
  if ((!data || oneValue(*data)) &&
      (count(page, "\xE2\x80\xA8") != count(bare, "\xE2\x80\xA8") ||
       count(page, "\xE2\x80\xA9") != count(bare, "\xE2\x80\xA9")))
    fail("the data brought a line or paragraph separator into the page", tmpl, shown);
  return 0;
}
