#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One member of a top-level object: its key, decoded, and where its value stands in the text.
struct JsonMember {
  std::string key;
  std::size_t begin = 0, end = 0;
  char kind = 0;          // s string, n number, b boolean, z null, o object, a array
  bool allStrings = true;  // an array whose items are all strings or null
};

// The first JSON value of a text, checked where it lies, without copying it.
struct JsonScan {
  bool ok = false;
  std::size_t begin = 0, end = 0;  // the value's bytes, leading white space skipped
  char top = 0;                    // the value's kind, as in JsonMember
  std::vector<JsonMember> members;  // of a top-level object, when asked for
};

// Strict JSON. Nothing after the first value is read. Strings must be well-formed UTF-8 (unless
// checkUtf8 is off), and an escaped surrogate must be one half of a pair. Numbers beyond the range
// of a double are refused. Nesting may be as deep as the text allows.
JsonScan scanJson(std::string_view text, bool wantMembers = false, bool checkUtf8 = true);

// The same, handing each member of a top-level object to the sink as soon as its value has ended
// and keeping none of them: a body of millions of members costs no memory for them. The sink gives
// false to stop the scan, which then fails. Without a sink, no member is looked at.
using MemberSink = std::function<bool(const JsonMember&)>;
JsonScan scanJsonMembers(std::string_view text, const MemberSink* sink, bool checkUtf8 = true);

// The text of a string value that scanJson accepted, with its quotes, escapes decoded.
std::string jsonUnquote(std::string_view literal);

// The items of an array value that scanJson accepted as allStrings; a null item gives "".
std::vector<std::string> jsonTextList(std::string_view array);
