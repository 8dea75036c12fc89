/*
 * Pins down how readDocxRequest turns JSON text into a request holding a name and a document of
 * blocks, runs and table rows. The result is empty when the text is malformed or a known member
 * has the wrong type, so a caller gets the whole request or nothing. Nulls, unknown keys, repeated
 * keys and text after the first value are tolerated, each by its own rule. The tests are
 * independent and share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docout/docx_description.h"

namespace {

TEST(DocxDescription, ReadsEveryMember) {
  auto req = readDocxRequest(R"({
    "name": "טופס", "doc": {"title": "כותרת", "credit": "קרדיט", "blocks": [
      {"t": "p", "runs": [{"text": "a", "b": true, "color": "0B1D49", "size": 14},
                          {"img": "data:image/png;base64,AA==", "w": 10, "h": 20}],
       "align": "center", "space": 10, "keep": true},
      {"t": "table", "rows": [[{"paras": [[{"text": "x"}], []], "shade": "EEF1F8"}], []],
       "head": true, "widths": [50, -1], "height": 22, "border": "dashed", "keep": true,
       "center": true},
      {"t": "break"}]}})");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->name, "טופס");
  EXPECT_EQ(req->doc.title, "כותרת");
  EXPECT_EQ(req->doc.credit, "קרדיט");
  // Sizes are asserted before indexing, so a short list ends the test instead of reading past its
  // end.
  ASSERT_EQ(req->doc.blocks.size(), 3u);
  const DocBlock& p = req->doc.blocks[0];
  EXPECT_EQ(p.t, "p");
  EXPECT_EQ(p.align, "center");
  EXPECT_EQ(p.space, 10);
  EXPECT_TRUE(p.keep);
  ASSERT_EQ(p.runs.size(), 2u);
  EXPECT_EQ(p.runs[0].text, "a");
  EXPECT_TRUE(p.runs[0].b);
  EXPECT_EQ(p.runs[0].color, "0B1D49");
  EXPECT_EQ(p.runs[0].size, 14);
  // The picture stays as the address text it arrived in; reading does not decode it.
  EXPECT_EQ(p.runs[1].img, "data:image/png;base64,AA==");
  EXPECT_EQ(p.runs[1].w, 10);
  EXPECT_EQ(p.runs[1].h, 20);
  const DocBlock& t = req->doc.blocks[1];
  EXPECT_EQ(t.t, "table");
  ASSERT_EQ(t.rows.size(), 2u);
  ASSERT_EQ(t.rows[0].size(), 1u);
  // Empty rows and empty paragraphs keep their place instead of being dropped.
  EXPECT_TRUE(t.rows[1].empty());
  ASSERT_EQ(t.rows[0][0].paras.size(), 2u);
  EXPECT_EQ(t.rows[0][0].paras[0][0].text, "x");
  EXPECT_TRUE(t.rows[0][0].paras[1].empty());
  EXPECT_EQ(t.rows[0][0].shade, "EEF1F8");
  EXPECT_TRUE(t.head);
  // The negative width comes through unchanged, so reading checks the type of a number and not
  // whether it makes sense.
  EXPECT_EQ(t.widths, (std::vector<int64_t>{50, -1}));
  EXPECT_EQ(t.height, 22);
  EXPECT_EQ(t.border, "dashed");
  EXPECT_TRUE(t.keep);
  EXPECT_TRUE(t.center);
  EXPECT_EQ(req->doc.blocks[2].t, "break");
}

// One wrong type, however deep, rejects the request instead of leaving that member at its default.
// Integers must be written plainly: 12.0 and 1e2 fail although they are whole, and
// 9223372036854775808 fails because it is one above the largest int64_t. Booleans do not accept 0,
// 1 or "true".
TEST(DocxDescription, WrongJsonTypeAnywhereFailsTheWholeBody) {
  const std::vector<std::string> bodies = {
      R"({"name": 5})",
      R"({"name": ["a"]})",
      R"({"doc": []})",
      R"({"doc": "x"})",
      R"({"doc": {"title": 1}})",
      R"({"doc": {"credit": false}})",
      R"({"doc": {"blocks": {}}})",
      R"({"doc": {"blocks": [5]}})",
      R"({"doc": {"blocks": [{"t": 5}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": {}}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"size": "12"}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"size": 12.5}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"size": 12.0}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"size": 1e2}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"size": 9223372036854775808}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"b": 1}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"b": "true"}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"text": 5}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"img": {}}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"w": "80"}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"h": true}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [{"color": 123456}]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "runs": [[]]}]}})",
      R"({"doc": {"blocks": [{"t": "p", "align": 1}]}})",
      R"({"doc": {"blocks": [{"t": "p", "space": 6.5}]}})",
      R"({"doc": {"blocks": [{"t": "p", "keep": 1}]}})",
      // Members a kind does not use are still of a fixed type.
      R"({"doc": {"blocks": [{"t": "h1", "space": "x"}]}})",
      R"({"doc": {"blocks": [{"t": "break", "rows": 1}]}})",
      R"({"doc": {"blocks": [{"t": "h3", "runs": [{"size": "1"}]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": {}}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [{}]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [[1]]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [[{"paras": {}}]]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [[{"paras": [{}]}]]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [[{"paras": [[1]]}]]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "rows": [[{"shade": 0}]]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "head": "yes"}]}})",
      R"({"doc": {"blocks": [{"t": "table", "widths": ["50"]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "widths": [50.5]}]}})",
      R"({"doc": {"blocks": [{"t": "table", "widths": 50}]}})",
      R"({"doc": {"blocks": [{"t": "table", "height": "22"}]}})",
      R"({"doc": {"blocks": [{"t": "table", "border": true}]}})",
      R"({"doc": {"blocks": [{"t": "table", "center": 0}]}})",
      R"({"doc": {"blocks": [{"t": "table", "keep": []}]}})",
  };
  // The body is printed on failure, since the loop would otherwise not show which entry was
  // accepted.
  for (const auto& body : bodies) EXPECT_FALSE(readDocxRequest(body)) << body;
}

// A bare null fails here, although null for a member inside the object is accepted. Text before
// the object, single quotes and a trailing comma are errors too.
TEST(DocxDescription, BodyMustStartWithOneJsonObject) {
  for (const char* body : {"", "   ", "[]", "\"x\"", "5", "null", "{", "{\"name\": }", "{'name': 'a'}",
                           "x{}", "{\"name\": \"a\",}"}) {
    EXPECT_FALSE(readDocxRequest(body)) << body;
  }
}

// Leading white space is skipped and reading stops at the brace that closes the first object. The
// second object would fail on its numeric name if it were read.
TEST(DocxDescription, OnlyTheFirstValueIsRead) {
  auto req = readDocxRequest("  \n{\"name\": \"a\"} {\"name\": 5} trailing");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->name, "a");
}

// A null member keeps its default: empty text, 0, false or an empty list. A null inside a list
// still takes up a place as a default element, so the items after it keep their positions.
TEST(DocxDescription, NullCountsAsAbsent) {
  auto req = readDocxRequest(R"({"name": null, "doc": {"title": null, "credit": null,
    "blocks": [{"t": "p", "runs": [{"text": null, "size": null, "b": null, "color": null,
      "img": null, "w": null, "h": null}, null], "align": null, "space": null, "keep": null},
      null,
      {"t": "table", "rows": [null, [null, {"paras": [null], "shade": null}]], "head": null,
       "widths": [null, 30], "height": null, "border": null, "center": null}]}})");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->name, "");
  EXPECT_EQ(req->doc.title, "");
  ASSERT_EQ(req->doc.blocks.size(), 3u);
  const DocBlock& p = req->doc.blocks[0];
  ASSERT_EQ(p.runs.size(), 2u);
  EXPECT_EQ(p.runs[0].size, 0);
  EXPECT_FALSE(p.runs[0].b);
  EXPECT_EQ(p.runs[1].text, "");
  EXPECT_EQ(req->doc.blocks[1].t, "");  // a null block is a block of no kind: left out later
  const DocBlock& t = req->doc.blocks[2];
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_TRUE(t.rows[0].empty());
  ASSERT_EQ(t.rows[1].size(), 2u);
  EXPECT_TRUE(t.rows[1][0].paras.empty());
  ASSERT_EQ(t.rows[1][1].paras.size(), 1u);
  EXPECT_TRUE(t.rows[1][1].paras[0].empty());
  // The null width becomes 0 and 30 stays second, so widths still line up with their columns.
  EXPECT_EQ(t.widths, (std::vector<int64_t>{0, 30}));

  // A null document is an empty document, not a failure.
  auto nullDoc = readDocxRequest(R"({"name": "x", "doc": null})");
  ASSERT_TRUE(nullDoc);
  EXPECT_TRUE(nullDoc->doc.blocks.empty());
}

TEST(DocxDescription, KeysMatchWithoutRegardToLetterCase) {
  // "\u017F" is LONG S (folds to s), "\u212A" is KELVIN SIGN (folds to k).
  auto req = readDocxRequest(R"({"NAME": "n", "Doc": {"TiTlE": "t", "BLOCKS": [
    {"T": "p", "Runs": [{"TEXT": "x", "SIZE": 14, "B": true, "COLOR": "AAAAAA"}],
     "\u017Fpace": 10, "\u212Aeep": true}]}})");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->name, "n");
  EXPECT_EQ(req->doc.title, "t");
  ASSERT_EQ(req->doc.blocks.size(), 1u);
  const DocBlock& b = req->doc.blocks[0];
  EXPECT_EQ(b.t, "p");  // the key matches; the value "p" itself is compared exactly later
  EXPECT_EQ(b.space, 10);
  EXPECT_TRUE(b.keep);
  ASSERT_EQ(b.runs.size(), 1u);
  EXPECT_EQ(b.runs[0].text, "x");
  EXPECT_EQ(b.runs[0].size, 14);
  EXPECT_TRUE(b.runs[0].b);
  EXPECT_EQ(b.runs[0].color, "AAAAAA");
}

TEST(DocxDescription, NearMissKeysAreUnknownAndIgnored) {
  auto req = readDocxRequest(R"({"doc": {"blocks": [{"t": "p", "runs ": 5, "run": "x",
    "sizes": 1, "ſ": 1, "\u212A": 1, "space\u0000": "x"}], "extra": {"deep": [1, 2, {"x": null}]}},
    "other": 1.5})");
  ASSERT_TRUE(req);
  ASSERT_EQ(req->doc.blocks.size(), 1u);
  EXPECT_TRUE(req->doc.blocks[0].runs.empty());
  EXPECT_EQ(req->doc.blocks[0].space, 0);
}

// Keys that differ only in case count as duplicates. The later list replaces the earlier one
// instead of extending it, so the result has 2 blocks and not 3.
TEST(DocxDescription, LaterDuplicateWins) {
  auto req = readDocxRequest(R"({"name": "a", "NAME": "b", "doc": {"blocks": [{"t": "p"}],
    "Blocks": [{"t": "h1"}, {"t": "h2"}]}})");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->name, "b");
  ASSERT_EQ(req->doc.blocks.size(), 2u);
  EXPECT_EQ(req->doc.blocks[0].t, "h1");
}

// The height does not fit in 32 bits, and the first two widths are the exact ends of the int64_t
// range. Negative zero reads as plain 0.
TEST(DocxDescription, IntegersKeepTheirFullRange) {
  auto req = readDocxRequest(R"({"doc": {"blocks": [{"t": "table", "height": 9000000000,
    "widths": [-9223372036854775808, 9223372036854775807, 0, -0]}]}})");
  ASSERT_TRUE(req);
  const DocBlock& t = req->doc.blocks[0];
  EXPECT_EQ(t.height, 9000000000);
  EXPECT_EQ(t.widths, (std::vector<int64_t>{INT64_MIN, INT64_MAX, 0, 0}));
}

TEST(DocxDescription, TextKeepsEscapesAndNulCharacters) {
  auto req = readDocxRequest(R"({"doc": {"title": "a\"b\\c\n\u0000d\u05D0\uD83D\uDE8C"}})");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->doc.title, std::string("a\"b\\c\n\0d\xD7\x90\xF0\x9F\x9A\x8C", 14));
}

TEST(DocxDescription, ReadsThePictureListItsReferencesAndTheLetterheadMembers) {
  auto req = readDocxRequest(R"({"doc": {"pics": ["data:image/png;base64,AA==", ""],
    "blocks": [{"t": "table", "border": "none", "rule": "0B1D49",
                "rows": [[{"paras": [[{"pic": 1, "w": 85, "h": 43}]]}, {"align": "end"}]]}]}})");
  ASSERT_TRUE(req);
  // The empty entry is kept, so the positions in the list stay as sent.
  EXPECT_EQ(req->doc.pics, (std::vector<std::string>{"data:image/png;base64,AA==", ""}));
  const DocBlock& t = req->doc.blocks.at(0);
  EXPECT_EQ(t.border, "none");
  EXPECT_EQ(t.rule, "0B1D49");
  // The reference is stored as the number sent, not replaced by the picture. Using at() makes a
  // missing level throw and fail the test instead of reading out of bounds.
  EXPECT_EQ(t.rows.at(0).at(0).paras.at(0).at(0).pic, 1);
  EXPECT_EQ(t.rows.at(0).at(1).align, "end");
  ASSERT_TRUE(readDocxRequest(R"({"doc": {"pics": null, "blocks": [{"t": "p", "runs": [{"pic": null}]}]}})"));

  // The newer members follow the same strict typing: a single string is not taken as a list of
  // one, and a reference must be an integer, not "1" or 1.5.
  for (const char* body : {
           R"({"doc": {"pics": "data:image/png;base64,AA=="}})",
           R"({"doc": {"pics": [1]}})",
           R"({"doc": {"blocks": [{"t": "p", "runs": [{"pic": "1"}]}]}})",
           R"({"doc": {"blocks": [{"t": "p", "runs": [{"pic": 1.5}]}]}})",
           R"({"doc": {"blocks": [{"t": "table", "rule": 1}]}})",
           R"({"doc": {"blocks": [{"t": "table", "rows": [[{"align": true}]]}]}})",
       }) {
    EXPECT_FALSE(readDocxRequest(body)) << body;
  }
}

}  // namespace
