#include <gtest/gtest.h>

#include "host/settings.h"
#include "server/body.h"

namespace {

Request withBody(std::string body, bool cut = false) {
  Request r;
  r.method = "POST";
  r.body = std::move(body);
  r.bodyCut = cut;
  return r;
}

struct Case {
  const char* what;
  const char* body;
  bool ok;
  const char* name;  // expected text of the field "name" when ok
};

TEST(DecodeBody, KeysTypesAndTrailingTextAsATable) {
  const Case cases[] = {
      {"exact key", R"({"name":"a"})", true, "a"},
      {"capitalised key", R"({"Name":"b"})", true, "b"},
      {"upper-case key", R"({"NAME":"c"})", true, "c"},
      {"unknown keys ignored", R"({"other":5,"name":"d"})", true, "d"},
      {"missing key stays empty", R"({"other":5})", true, ""},
      {"null counts as absent", R"({"name":null})", true, ""},
      {"text after the first value is not read", R"({"name":"e"} this is not json {)", true, "e"},
      {"a second value is not read", R"({"name":"f"}{"name":"g"})", true, "f"},
      {"list where an object is expected", "[]", false, ""},
      {"number for a text", R"({"name":5})", false, ""},
      {"object for a text", R"({"name":{}})", false, ""},
      {"empty body", "", false, ""},
      {"malformed", R"({"name":"x")", false, ""},
      {"lone surrogate escape", R"({"name":"\ud800"})", false, ""},
  };
  for (const Case& c : cases) {
    BodyField name{BodyField::Text, "name"};
    auto fail = decodeBody(withBody(c.body), {&name});
    EXPECT_EQ(!fail.has_value(), c.ok) << c.what;
    if (fail) {
      EXPECT_FALSE(fail->empty()) << c.what;
    }
    if (c.ok) {
      EXPECT_EQ(name.text, c.name) << c.what;
    }
  }
}

TEST(DecodeBody, ListFieldWantsAListOfStrings) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"parts":["a","b"]})", true},
      {R"({"parts":[]})", true},
      {R"({"parts":"a"})", false},
      {R"({"parts":[1]})", false},
      {R"({"parts":[["a"]]})", false},
      {R"({"parts":{}})", false},
  };
  for (const auto& [body, ok] : cases) {
    BodyField parts{BodyField::TextList, "parts"};
    EXPECT_EQ(!decodeBody(withBody(body), {&parts}).has_value(), ok) << body;
  }
  // The list is kept as the exact bytes it came as: it is only ever handed on as JSON.
  BodyField parts{BodyField::TextList, "parts"};
  ASSERT_FALSE(decodeBody(withBody(R"({"parts": [ "x","\u05d0", null ] , "z":1})"), {&parts}));
  EXPECT_TRUE(parts.set);
  EXPECT_EQ(parts.raw, R"([ "x","\u05d0", null ])");
}

TEST(DecodeBody, MembersNobodyAsksForCostNothingAndTheLastOfAKeyCounts) {
  // A million members beside the one asked for: read, checked, and not kept.
  std::string body = "{\"name\":\"first\",";
  for (int i = 0; i < 1000000; i++) body += "\"k\":0,";
  body += "\"NAME\":\"last\"}";
  BodyField name{BodyField::Text, "name"};
  ASSERT_FALSE(decodeBody(withBody(body), {&name}));
  EXPECT_EQ(name.text, "last");
  // A member of the wrong kind fails the body wherever it stands; null leaves the field as it was.
  BodyField again{BodyField::Text, "name"};
  EXPECT_TRUE(decodeBody(withBody(R"({"name":1,"name":"x"})"), {&again}));
  BodyField kept{BodyField::Text, "name"};
  ASSERT_FALSE(decodeBody(withBody(R"({"name":"x","name":null})"), {&kept}));
  EXPECT_EQ(kept.text, "x");
  // A body that is not JSON after its members fails however right they were.
  BodyField cut{BodyField::Text, "name"};
  EXPECT_TRUE(decodeBody(withBody(R"({"name":"x",)"), {&cut}));
}

TEST(DecodeBody, RawFieldKeepsTheExactBytesOfItsValue) {
  BodyField data{BodyField::Raw, "data"};
  BodyField name{BodyField::Text, "name"};
  ASSERT_FALSE(decodeBody(withBody(R"({"name":"t", "data": {"a": 1.50, "b": "\u05d0"} , "z":1})"), {&data, &name}));
  EXPECT_EQ(data.raw, R"({"a": 1.50, "b": "\u05d0"})");
  EXPECT_TRUE(data.set);

  const std::pair<const char*, const char*> kinds[] = {
      {R"({"data":"x\"y"})", R"("x\"y")"},
      {R"({"data":-1.5e3})", "-1.5e3"},
      {R"({"data":true})", "true"},
      {R"({"data":[1, [2]] })", "[1, [2]]"},
  };
  for (const auto& [body, raw] : kinds) {
    BodyField d{BodyField::Raw, "data"};
    ASSERT_FALSE(decodeBody(withBody(body), {&d})) << body;
    EXPECT_EQ(d.raw, raw) << body;
  }
  BodyField absent{BodyField::Raw, "data"};
  ASSERT_FALSE(decodeBody(withBody(R"({"data":null})"), {&absent}));
  EXPECT_FALSE(absent.set);
}

TEST(DecodeRaw, DeepNestingIsReadWithoutRecursion) {
  std::string_view raw;
  std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  Request whole = withBody(deep);
  EXPECT_FALSE(decodeRaw(whole, raw));
  EXPECT_EQ(raw.size(), deep.size());
  EXPECT_TRUE(decodeRaw(withBody(std::string(1000000, '[')), raw));
}

TEST(DecodeRaw, KeepsTheWholeFirstValueOfAnyKindWhereItStands) {
  std::string_view raw;
  Request list = withBody("  [1, 2 ]  trailing");
  ASSERT_FALSE(decodeRaw(list, raw));
  EXPECT_EQ(raw, "[1, 2 ]");
  // The bytes of the body itself, not a copy of them.
  EXPECT_EQ(raw.data(), list.body.data() + 2);
  Request null = withBody("null");
  ASSERT_FALSE(decodeRaw(null, raw));
  EXPECT_EQ(raw, "null");
  EXPECT_TRUE(decodeRaw(withBody(""), raw));
  EXPECT_TRUE(decodeRaw(withBody("{"), raw));
}

TEST(DecodeRaw, TextThatIsNotUtf8IsRefusedEverywhere) {
  std::string_view raw;
  EXPECT_TRUE(decodeRaw(withBody("{\"forms\":[{\"title\":\"\xd7\"}]}"), raw));
  EXPECT_TRUE(decodeRaw(withBody("[\"\xff\"]"), raw));
  BodyField name{BodyField::Text, "name"};
  BodyField data{BodyField::Raw, "data"};
  EXPECT_TRUE(decodeBody(withBody("{\"name\":\"a\",\"data\":[\"\xc0\xaf\"]}"), {&name, &data}));
}

// The frame keeps at most bodyLimit bytes and marks the request as cut when more followed.
TEST(DecodeBody, FortyMebibyteBoundaryOnBothSides) {
  const std::string head = R"({"name":")";
  const std::string tail = R"("})";
  std::string exact = head + std::string(bodyLimit - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(exact.size(), bodyLimit);

  BodyField name{BodyField::Text, "name"};
  EXPECT_FALSE(decodeBody(withBody(exact + "   and much more", true), {&name}));
  EXPECT_EQ(name.text.size(), bodyLimit - head.size() - tail.size());

  // One byte longer: the value needs byte 41,943,041, which the frame never keeps.
  std::string longer = head + std::string(bodyLimit - head.size() - tail.size() + 1, 'a') + tail;
  BodyField again{BodyField::Text, "name"};
  EXPECT_TRUE(decodeBody(withBody(longer.substr(0, bodyLimit), true), {&again}));

  // A number that reaches the cut edge could go on past it.
  std::string_view raw;
  EXPECT_TRUE(decodeRaw(withBody("12345", true), raw));
  Request whole = withBody("12345", false), spaced = withBody("12345 ", true);
  EXPECT_FALSE(decodeRaw(whole, raw));
  EXPECT_FALSE(decodeRaw(spaced, raw));
}

}  // namespace
