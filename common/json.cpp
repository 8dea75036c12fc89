#include "common/json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/text.h"

namespace {

// The \uXXXX escape whose backslash stands at p, or -1 when there is none: a backslash escapes
// only when an odd run of them ends there.
long escapeAt(std::string_view json, size_t p) {
  if (p + 6 > json.size() || json[p] != '\\' || json[p + 1] != 'u') return -1;
  size_t run = 0;
  while (run <= p && json[p - run] == '\\') run++;
  if (run % 2 == 0) return -1;
  long cp = 0;
  for (size_t k = p + 2; k < p + 6; k++) {
    int h = hexValue(json[k]);
    if (h < 0) return -1;
    cp = cp * 16 + h;
  }
  return cp;
}

}  // namespace

std::string jsonQuote(std::string_view text) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(sb.GetString(), sb.GetSize());
}

bool loneLowSurrogate(std::string_view json) {
  for (size_t p = json.find("\\u"); p != std::string_view::npos; p = json.find("\\u", p + 1)) {
    long cp = escapeAt(json, p);
    if (cp < 0xDC00 || cp > 0xDFFF) continue;
    long before = p >= 6 ? escapeAt(json, p - 6) : -1;
    if (before < 0xD800 || before > 0xDBFF) return true;
  }
  return false;
}
