/*
 * Turns JSON text into a JsonNode tree and back. parseFirstJson runs RapidJSON's event reader with
 * TreeBuilder as its handler, which stacks the unfinished lists and objects and moves each
 * finished one into its parent; compactJson walks a tree recursively to write it. Numbers pass
 * both ways as their text, so none is rounded.
 */
#include "site/json_tree.h"

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

#include "common/json.h"

namespace {

// For {"a":[1]} the object is pushed, Key stores "a" in it, the list is pushed and takes the 1.
// EndArray pops the list into the object's items, and EndObject pops the object into done. Since
// each key is followed by exactly one value, keys[i] stays beside items[i].
struct TreeBuilder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
  std::vector<JsonNode> open;  // the lists and objects being filled, innermost last
  std::optional<JsonNode> done;

  bool add(JsonNode node) {
    if (open.empty()) {
      done = std::move(node);
      return true;
    }
    open.back().items.push_back(std::move(node));
    return true;
  }
  bool scalar(JsonNode::Kind kind, std::string text = {}) {
    JsonNode n;
    n.kind = kind;
    n.text = std::move(text);
    return add(std::move(n));
  }
  bool Null() { return scalar(JsonNode::Null); }
  bool Bool(bool b) { return scalar(b ? JsonNode::True : JsonNode::False); }
  // The reader calls this in place of its typed number events because of
  // kParseNumbersAsStringsFlag.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return scalar(JsonNode::Number, std::string(s, n)); }
  bool String(const char* s, rapidjson::SizeType n, bool) { return scalar(JsonNode::String, std::string(s, n)); }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    open.back().keys.emplace_back(s, n);
    return true;
  }
  bool start(JsonNode::Kind kind) {
    // A false from a handler stops the reader with a parse error. With 512 levels open, the 513th
    // is refused.
    if (open.size() >= jsonMaxDepth) return false;
    JsonNode n;
    n.kind = kind;
    open.push_back(std::move(n));
    return true;
  }
  bool end() {
    // The node leaves the stack before add runs, so that add finds the parent on top, or an empty
    // stack for the outermost value.
    JsonNode n = std::move(open.back());
    open.pop_back();
    return add(std::move(n));
  }
  bool StartObject() { return start(JsonNode::Object); }
  bool EndObject(rapidjson::SizeType) { return end(); }
  bool StartArray() { return start(JsonNode::Array); }
  bool EndArray(rapidjson::SizeType) { return end(); }
};

void writeNode(const JsonNode& n, rapidjson::Writer<rapidjson::StringBuffer>& w) {
  switch (n.kind) {
    case JsonNode::Null: w.Null(); break;
    case JsonNode::False: w.Bool(false); break;
    case JsonNode::True: w.Bool(true); break;
    case JsonNode::Number:
      w.RawValue(n.text.data(), n.text.size(), rapidjson::kNumberType);
      break;
    case JsonNode::String:
      w.String(n.text.data(), static_cast<rapidjson::SizeType>(n.text.size()));
      break;
    case JsonNode::Array:
      w.StartArray();
      for (const auto& item : n.items) writeNode(item, w);
      w.EndArray();
      break;
    case JsonNode::Object:
      w.StartObject();
      // Stops at the shorter of the two lists, so a tree built by hand with uneven keys and items
      // is never read out of range.
      for (size_t i = 0; i < n.items.size() && i < n.keys.size(); ++i) {
        w.Key(n.keys[i].data(), static_cast<rapidjson::SizeType>(n.keys[i].size()));
        writeNode(n.items[i], w);
      }
      w.EndObject();
      break;
  }
}

}  // namespace

std::optional<JsonNode> parseFirstJson(std::string_view text) {
  JsonInput in(text);
  TreeBuilder builder;
  rapidjson::Reader reader;
  // Stopping when done is what allows text after the value, and the iterative parser keeps deep
  // nesting off the call stack while reading.
  constexpr unsigned flags = rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag |
                             rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
  // Afterwards in.Tell() is where the value ended, so the surrogate check below covers the value
  // and not the ignored rest.
  reader.Parse<flags>(in, builder);
  if (reader.HasParseError() || !builder.done) return std::nullopt;
  // Its strings must stay valid UTF-8 once their escapes are read.
  if (loneLowSurrogate(text.substr(0, in.Tell()))) return std::nullopt;
  return std::move(builder.done);
}

std::string compactJson(const JsonNode& node) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  writeNode(node, w);
  return std::string(sb.GetString(), sb.GetSize());
}

// In readVersion a repeated member thus ends up with its last string, and a later null does not
// clear it.
bool takeText(const JsonNode& value, std::string& into) {
  if (value.kind == JsonNode::Null) return true;
  if (value.kind != JsonNode::String) return false;
  into = value.text;
  return true;
}
