#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// A JSON string literal (with its quotes) for the text.
std::string jsonQuote(std::string_view text);

// Whether the JSON text holds a low surrogate escape that follows no high one. RapidJSON takes such
// an escape and leaves a surrogate in the text, something no UTF-8 may hold; a high one without a
// low one it refuses itself.
bool loneLowSurrogate(std::string_view json);

// A byte stream over a span for RapidJSON's reader: needs no terminating zero, never reads past the
// end, and tells its offset.
struct JsonInput {
  typedef char Ch;
  const char* p;
  const char* begin;
  const char* end;
  explicit JsonInput(std::string_view text) : p(text.data()), begin(text.data()), end(text.data() + text.size()) {}
  Ch Peek() const { return p < end ? *p : '\0'; }
  Ch Take() { return p < end ? *p++ : '\0'; }
  std::size_t Tell() const { return static_cast<std::size_t>(p - begin); }
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }
};
