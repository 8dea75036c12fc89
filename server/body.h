#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "common/result.h"
#include "server/frame.h"

// One member of a request record. Keys match without regard to letter case; a missing key or a
// JSON null leaves the field unset; a value of another kind fails the whole body. A list of texts
// (an array whose items are all strings or null) is kept as the exact bytes of the array: it is only
// ever handed on as JSON.
struct BodyField {
  enum Kind { Text, Raw, TextList, Bool } kind;
  std::string_view name;
  bool set = false;
  std::string text{};             // Text
  std::string raw{};              // Raw, TextList: the exact bytes of the value
  bool flag = false;              // Bool
};

// Reads the first JSON value of the body as an object into the fields. Text after the first value
// is never read. The failure tells what was wrong; the endpoint chooses what the user reads.
Failure decodeBody(const Request& req, std::vector<BodyField*> fields);

// Reads the first JSON value of the body, of any kind: raw is its exact bytes, where they stand in
// the body, so a large document is checked and kept without a copy.
Failure decodeRaw(const Request& req, std::string_view& raw);

// The span of the first complete JSON value in text (leading white space skipped), or nothing when
// the text does not start with one. Strict JSON, read as scanJson reads it: strings well-formed
// UTF-8, and no escaped surrogate outside a pair.
struct JsonSpan { std::size_t begin, end; };
std::optional<JsonSpan> firstJsonValue(std::string_view text);
