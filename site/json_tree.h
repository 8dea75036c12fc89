#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A JSON value read from the site as a plain tree. Numbers keep the text they were written with:
// an id is shown in its own shortest form, and a number the feed never uses is never converted.
struct JsonNode {
  enum Kind { Null, False, True, Number, String, Array, Object } kind = Null;
  std::string text;               // a string's content, or a number as written
  std::vector<std::string> keys;  // an object's keys, in file order, beside their values in items
  std::vector<JsonNode> items;    // a list's values, or an object's
};

// Deeper nesting than this is refused: the tree is freed and written recursively.
inline constexpr std::size_t jsonMaxDepth = 512;

// The first JSON value of the text (white space before it skipped, anything after it ignored), or
// nothing when the text does not start with a complete, strict, valid UTF-8 value.
std::optional<JsonNode> parseFirstJson(std::string_view text);

// The node as compact JSON text.
std::string compactJson(const JsonNode& node);

// A string member read strictly: a null leaves into as it was, any kind but a string gives false.
bool takeText(const JsonNode& value, std::string& into);
