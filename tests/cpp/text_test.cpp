#include <gtest/gtest.h>

#include "common/json.h"
#include "common/text.h"

TEST(KeyMatches, LetterCaseAsideAsATable) {
  const struct {
    const char* given;
    const char* name;
    bool match;
  } cases[] = {
      {"name", "name", true},         {"NAME", "name", true},       {"Name", "name", true},
      {"linktext", "linkText", true}, {"X-TOKEN", "X-Token", true}, {"nam", "name", false},
      {"names", "name", false},       {"", "name", false},          {"n\xC3\xA1me", "name", false},
      {"\xE2\x84\xAAind", "kind", true},  // the Kelvin sign folds to k
      {"\xC5\xBFize", "size", true},      // the long s folds to s
      {"\xC5\xBFize", "kize", false},
  };
  for (const auto& c : cases) EXPECT_EQ(keyMatches(c.given, c.name), c.match) << c.given << " / " << c.name;
}

#include "common/utf8.h"

TEST(Utf8, WellFormedSequencesOnlyAsATable) {
  const struct {
    const char* bytes;
    std::size_t length;
    char32_t cp;
  } cases[] = {
      {"a", 1, U'a'},
      {"\xD7\x90", 2, U'\u05D0'},
      {"\xE2\x82\xAA", 3, U'\u20AA'},
      {"\xF0\x9F\x93\x9D", 4, U'\U0001F4DD'},
      {"\xC0\xAF", 0, 0},           // overlong
      {"\xE0\x80\xAF", 0, 0},       // overlong
      {"\xED\xA0\x80", 0, 0},       // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},   // above U+10FFFF
      {"\xD7", 0, 0},               // cut
      {"\x80", 0, 0},               // a stray continuation byte
  };
  for (const auto& c : cases) {
    std::string_view s(c.bytes);
    EXPECT_EQ(utf8Length(s), c.length) << s;
    if (c.length) {
      EXPECT_EQ(utf8Decode(s, c.length), c.cp) << s;
      std::string back;
      appendUtf8(back, c.cp);
      EXPECT_EQ(back, s);
    }
  }
}

TEST(Json, LoneLowSurrogateEscapesAsATable) {
  struct Case { const char* json; bool lone; };
  const Case cases[] = {
      {R"("\udc00")", true},
      {R"(["a", "\uDFFF"])", true},
      {R"("\ud83d\udcdd")", false},        // a pair
      {R"("\\udc00")", false},             // an escaped backslash, then plain text
      {R"("\\\udc00")", true},             // an escaped backslash, then the escape
      {R"("\ud800")", false},              // a lone high one is the reader's to refuse
      {R"({"\udc01": 1})", true},          // in a key too
      {R"("\udc0")", false},               // too short to be an escape
  };
  for (const auto& c : cases) EXPECT_EQ(loneLowSurrogate(c.json), c.lone) << c.json;
}
