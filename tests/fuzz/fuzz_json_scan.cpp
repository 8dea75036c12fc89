// The in-place scanner against the reader it replaced: the same values accepted, at the same
// spans, except that text which is not well-formed UTF-8 is now refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/json_scan.h"
#include "tests/fuzz/json_reference.h"
#include "tests/fuzz/rapidjson_first_value.h"

namespace {

void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "json scan: %s\ntext (%zu bytes): %.*s\n", what, text.size(),
               static_cast<int>(text.size() < 400 ? text.size() : 400), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  auto old = legacy::firstValue(text);
  // Bytes above 0x7F can stand only inside strings, so the span's UTF-8 is its strings' UTF-8.
  bool want = old && ref::validUtf8(text.substr(old->begin, old->end - old->begin));
  JsonScan now = scanJson(text, true);
  if (now.ok != want) fail(want ? "a value the old reader took is refused" : "a value the old reader refused is taken", text);
  if (!want) return 0;
  if (now.begin != old->begin || now.end != old->end) fail("the span differs", text);

  // Every member's value is one whole value of its own, and a list of texts reads back item by item.
  for (const JsonMember& m : now.members) {
    std::string_view value = text.substr(m.begin, m.end - m.begin);
    JsonScan inner = scanJson(value);
    if (!inner.ok || inner.begin != 0 || inner.end != value.size()) fail("a member's value is not one whole value", text);
    if (m.kind == 's') (void)jsonUnquote(value);
    if (m.kind == 'a' && m.allStrings) (void)jsonTextList(value);
  }
  return 0;
}
