#pragma once
// The body reader as it was before the in-place scanner, kept as the fuzzers' second opinion: the
// span of the first value by RapidJSON's iterative reader, which stops after it, and a refusal of
// escaped low surrogates that follow no high one (RapidJSON takes those). It never looked at the
// UTF-8 of strings.
#include <rapidjson/reader.h>

#include <optional>
#include <string_view>

#include "common/json.h"

namespace legacy {

struct Span {
  std::size_t begin, end;
  char top;
};

inline long escapeAt(std::string_view json, std::size_t p) {
  if (p + 6 > json.size() || json[p] != '\\' || json[p + 1] != 'u') return -1;
  std::size_t run = 0;
  while (run <= p && json[p - run] == '\\') run++;
  if (run % 2 == 0) return -1;
  long cp = 0;
  for (std::size_t k = p + 2; k < p + 6; k++) {
    char c = json[k];
    int h = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (h < 0) return -1;
    cp = cp * 16 + h;
  }
  return cp;
}

inline bool loneLowSurrogate(std::string_view json) {
  for (std::size_t p = json.find("\\u"); p != std::string_view::npos; p = json.find("\\u", p + 1)) {
    long cp = escapeAt(json, p);
    if (cp < 0xDC00 || cp > 0xDFFF) continue;
    long before = p >= 6 ? escapeAt(json, p - 6) : -1;
    if (before < 0xD800 || before > 0xDBFF) return true;
  }
  return false;
}

inline std::optional<Span> firstValue(std::string_view text) {
  JsonInput in(text);
  while (in.p < in.end && (*in.p == ' ' || *in.p == '\t' || *in.p == '\n' || *in.p == '\r')) in.p++;
  Span span{in.Tell(), 0, in.p < in.end ? *in.p : '\0'};
  rapidjson::BaseReaderHandler<> ignore;
  rapidjson::Reader reader;
  reader.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag>(in, ignore);
  if (reader.HasParseError()) return std::nullopt;
  span.end = in.Tell();
  if (loneLowSurrogate(text.substr(span.begin, span.end - span.begin))) return std::nullopt;
  return span;
}

}  // namespace legacy
