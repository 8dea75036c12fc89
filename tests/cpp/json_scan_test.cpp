/*
 * Checks the JSON scanner that reports where a value lies in the text instead of building a tree.
 * A table of accepted and refused texts covers the grammar, UTF-8, surrogates and number range,
 * with many strings sized to meet the block edges of the fast path. Further tests cover very deep
 * nesting, the member list of a top-level object, and the helpers jsonTextList and jsonUnquote,
 * which turn the reported slices into decoded text.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/json_scan.h"

namespace {

// A refused text leaves value empty, and it is then not compared; what is printed with a failure
// to identify the row.
struct Case {
  const char* what;
  std::string text;
  bool ok;
  std::string value;  // the bytes of the first value when ok
};

TEST(ScanJson, RulesAsATable) {
  // Sixteen bytes of filler, so that a sequence can be put across the end of a block of the fast path.
  const std::string a15(15, 'a');
  // Long strings go on in blocks of sixty-four after a first block of sixteen: the first long
  // block of a string that opens the text holds its bytes 17 to 80.
  const std::string a40(40, 'a'), a63(63, 'a'), a79(79, 'a'), a80(80, 'a'), a100(100, 'a');
  // Each letter takes two bytes, so this is 200 bytes long. At the start of a string the letters
  // fill the blocks evenly; with one "a" before them, a letter takes bytes 16 and 17 and lies
  // across the end of the first block.
  std::string hebrew100;
  for (int i = 0; i < 100; ++i) hebrew100 += "\xd7\xa9";
  // Raw literals hand the backslashes to the scanner as JSON escapes, while ordinary literals put
  // the real bytes into the text. Context decides some rows: 01 at the top level is the value 0
  // followed by unread text, but inside a list the 1 stands where a comma or bracket must come.
  // Numbers are refused for being too large, never for being too small: 400 nines are near 1e400
  // and exceed a double, 300 nines fit.
  const Case cases[] = {
      {"object", R"({"a":1})", true, R"({"a":1})"},
      {"leading white space is not part of the value", " \t\r\n[1, 2]", true, "[1, 2]"},
      {"text after the first value is not read", R"({"a":1} not json {{{)", true, R"({"a":1})"},
      {"a second value is not read", "[1][2]", true, "[1]"},
      {"a top-level number stops where its digits do", "01", true, "0"},
      {"a top-level literal stops after its word", "truex", true, "true"},
      {"exact bytes, escapes and spacing kept", R"({ "k" : "a\u00e9\n" })", true, R"({ "k" : "a\u00e9\n" })"},
      {"empty", "", false, ""},
      {"only white space", "  \n", false, ""},
      {"cut object", R"({"a":1)", false, ""},
      {"trailing comma", "[1,]", false, ""},
      {"key without quotes", "{a:1}", false, ""},
      {"single quotes", "['a']", false, ""},
      {"leading zero inside a list", "[01]", false, ""},
      {"a fraction without digits", "1.", false, ""},
      {"an exponent without digits", "1e+", false, ""},
      {"a control character in a string", "\"a\x01\"", false, ""},
      {"a tab in a string", "\"a\tb\"", false, ""},
      {"an unknown escape", R"("\x")", false, ""},
      {"a short unicode escape", R"("\u12")", false, ""},
      {"a surrogate pair", R"("\ud83d\ude00")", true, R"("\ud83d\ude00")"},
      {"a lone high surrogate", R"("\ud800")", false, ""},
      {"a high surrogate before a letter", R"("\ud800\u0041")", false, ""},
      {"a lone low surrogate", R"("\udc00")", false, ""},
      {"a low surrogate after a whole pair", R"("\ud83d\ude00\ude00")", false, ""},
      {"an escaped backslash before u is no escape", R"("\\udc00")", true, R"("\\udc00")"},
      {"Hebrew", "\"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\"", true, "\"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\""},
      {"three- and four-byte sequences", "\"\xe2\x80\xa8\xf0\x9f\x98\x80\"", true, "\"\xe2\x80\xa8\xf0\x9f\x98\x80\""},
      {"a stray continuation byte", "\"a\x80\"", false, ""},
      {"a cut sequence", "\"\xd7\"", false, ""},
      {"an overlong two-byte form", "\"\xc0\xaf\"", false, ""},
      {"an overlong three-byte form", "\"\xe0\x80\xaf\"", false, ""},
      {"an encoded surrogate", "\"\xed\xa0\x80\"", false, ""},
      {"a code point above U+10FFFF", "\"\xf4\x90\x80\x80\"", false, ""},
      {"a byte that never begins a sequence", "\"\xf5\x80\x80\x80\"", false, ""},
      {"a bad byte in a key", "{\"\xff\":1}", false, ""},
      {"a sequence across the end of a block", "\"" + a15 + "\xd7\xa9\"", true, "\"" + a15 + "\xd7\xa9\""},
      {"a cut sequence at the end of a block", "\"" + a15 + "\xd7" + a15 + "\"", false, ""},
      {"a continuation byte at the start of a block", "\"" + a15 + "a\x80" + a15 + "\"", false, ""},
      {"a quote inside a block ends the string", "\"" + a15 + "\" ", true, "\"" + a15 + "\""},
      {"a sequence across the end of a long block", "\"" + a79 + "\xd7\xa9" + a63 + "\"", true, "\"" + a79 + "\xd7\xa9" + a63 + "\""},
      {"a cut sequence at the end of a long block", "\"" + a79 + "\xd7" + a80 + "\"", false, ""},
      {"a continuation byte at the start of a long block", "\"" + a80 + "\x80" + a63 + "\"", false, ""},
      {"a quote inside a long block ends the string", "\"" + a40 + "\"" + a100, true, "\"" + a40 + "\""},
      {"a control character inside a long run", "\"" + a100 + "\x01" + a100 + "\"", false, ""},
      {"an escape inside a long run", "\"" + a100 + "\\n" + a100 + "\"", true, "\"" + a100 + "\\n" + a100 + "\""},
      {"a long run of Hebrew", "\"" + hebrew100 + "\"", true, "\"" + hebrew100 + "\""},
      {"a long run of Hebrew from an odd byte", "\"a" + hebrew100 + "\"", true, "\"a" + hebrew100 + "\""},
      {"a three-byte sequence inside a long run", "\"" + a100 + "\xe2\x80\xa8" + a100 + "\"", true, "\"" + a100 + "\xe2\x80\xa8" + a100 + "\""},
      {"an overlong form inside a long run", "\"" + a100 + "\xc0\xaf" + a100 + "\"", false, ""},
      {"a stray continuation byte inside a run of Hebrew", "\"" + hebrew100 + "\x80" + hebrew100 + "\"", false, ""},
      {"the largest exponent a double takes", "1e308", true, "1e308"},
      {"an exponent beyond a double", "1e309", false, ""},
      {"a leading-zero exponent beyond a double", "[1E+0309]", false, ""},
      {"a very small number is fine", "1e-99999999999", true, "1e-99999999999"},
      {"an integer beyond a double", std::string(400, '9'), false, ""},
      {"a long integer within a double", std::string(300, '9'), true, std::string(300, '9')},
  };
  for (const Case& c : cases) {
    JsonScan s = scanJson(c.text);
    EXPECT_EQ(s.ok, c.ok) << c.what;
    // The positions mean something only after success. The end is exclusive, so the difference is
    // the length, and the slice leaves out leading white space and anything after the value.
    if (s.ok && c.ok) {
      EXPECT_EQ(c.text.substr(s.begin, s.end - s.begin), c.value) << c.what;
    }
  }
}

TEST(ScanJson, DeepNestingNeedsNoStack) {
  // A scanner that called itself once per level would exhaust an ordinary stack at four million
  // levels.
  std::string deep(4000000, '[');
  deep += std::string(4000000, ']');
  EXPECT_TRUE(scanJson(deep).ok);
  // One closing bracket fewer leaves the outermost list open, so the whole text has to be refused.
  deep.pop_back();
  EXPECT_FALSE(scanJson(deep).ok);
}

TEST(ScanJson, MembersOfTheTopObject) {
  // The first key is written with an escape for its m, so finding it as "name" shows that keys are
  // decoded, while values stay raw slices.
  std::string text = R"({"na\u006De" : "x", "list":["a",null, "b"], "mixed":["a",1], "o":{"in":[1]}, "n":-2.5e3})";
  JsonScan s = scanJson(text, true);
  ASSERT_TRUE(s.ok);
  // Must stop the test on failure, since the lines below index the list.
  ASSERT_EQ(s.members.size(), 5u);
  auto value = [&](const JsonMember& m) { return text.substr(m.begin, m.end - m.begin); };
  EXPECT_EQ(s.members[0].key, "name");
  // The kind is one letter: s for a string, a for a list, o for an object and n for a number.
  EXPECT_EQ(s.members[0].kind, 's');
  EXPECT_EQ(value(s.members[0]), R"("x")");
  EXPECT_EQ(s.members[1].kind, 'a');
  // A null does not spoil allStrings, and jsonTextList turns it into an empty string so that the
  // later items keep their places. A number, as in the next member, does spoil it.
  EXPECT_TRUE(s.members[1].allStrings);
  EXPECT_EQ(jsonTextList(value(s.members[1])), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_FALSE(s.members[2].allStrings);
  EXPECT_EQ(s.members[3].kind, 'o');
  EXPECT_EQ(value(s.members[3]), R"({"in":[1]})");
  EXPECT_EQ(s.members[4].kind, 'n');
  EXPECT_EQ(value(s.members[4]), "-2.5e3");
  // Members of inner objects are not members of the top one.
  EXPECT_TRUE(scanJson(R"([{"a":1}])", true).members.empty());
}

TEST(ScanJson, UnquoteDecodesEveryEscape) {
  EXPECT_EQ(jsonUnquote(R"("a\"b\\c\/d\b\f\n\r\t")"), "a\"b\\c/d\b\f\n\r\t");
  // U+05E9 becomes the bytes D7 A9. The expected literal is split before the A because a hex
  // escape would otherwise take that letter as one more digit.
  EXPECT_EQ(jsonUnquote(R"("\u05e9\u00e9A")"), "\xd7\xa9\xc3\xa9" "A");
  // The two halves join as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes in
  // UTF-8.
  EXPECT_EQ(jsonUnquote(R"("\ud83d\ude00!")"), "\xf0\x9f\x98\x80!");
  // Bytes that are already UTF-8 pass through unchanged.
  EXPECT_EQ(jsonUnquote("\"\xd7\xa9 plain\""), "\xd7\xa9 plain");
  EXPECT_EQ(jsonUnquote(R"("")"), "");
}

}  // namespace
