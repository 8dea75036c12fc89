/*
 * Checks the functions that turn runs, paragraphs, pictures and tables into WordprocessingML,
 * mostly by comparing exact strings. Text goes through xmlText, runs through runXML, and
 * paraXMLKeep and tableXML build on those, so later tests reuse the smaller writers to form what
 * they expect. Drawing a picture also appends to the shared docPics list and takes the next
 * drawing number, which makes the order of calls part of the result. Tests that touch this state
 * use the DocxMarkup fixture, which holds docxLock and clears the lists. Sizes go in as points and
 * come out as half-points, twips or EMU.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docout/docx_markup.h"

namespace {

// The start of each text run up to the font. It is left open, so a test appends bold, colour and
// size in that order and then closes the properties itself.
const std::string rPrHead = "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";
const std::string pngURL = "data:image/png;base64,iVBORw0KGgo=";  // the PNG signature
const std::string jpegURL = "data:image/jpeg;base64,/9j/4AAQ";    // a JPEG start

// A size of 0 means none was given, and the run then takes the default of the place it is written
// in.
DocRun textRun(std::string text, int64_t size = 0) {
  DocRun r;
  r.text = std::move(text);
  r.size = size;
  return r;
}

// With width and height left at 0 the picture is drawn 80 by 80 points.
DocRun picRun(std::string url, int64_t w = 0, int64_t h = 0) {
  DocRun r;
  r.img = std::move(url);
  r.w = w;
  r.h = h;
  return r;
}

// One paragraph holding one run, the smallest cell with text. The shade is passed on unchecked, so
// tests can hand in malformed colours.
DocCell cell(std::string text, std::string shade = "") {
  DocCell c;
  c.paras = {{textRun(std::move(text))}};
  c.shade = std::move(shade);
  return c;
}

std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches would be counted too.
  for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// The writers share docPics; each test starts from an empty list, as makeDocx would.
class DocxMarkup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The member keeps the lock until the fixture is destroyed, which happens after TearDown, so
    // the clearing there is still covered by it.
    lock = std::unique_lock(docxLock);
    docPics.clear();
    docRefPics.clear();
    docRefNums.clear();
    // Drawings have a counter apart from docPics, because one stored picture can be drawn several
    // times. Without this reset the ids expected below would depend on the tests run before.
    docDrawings = 0;
  }
  void TearDown() override {
    docPics.clear();
    docRefPics.clear();
    docRefNums.clear();
  }
  std::unique_lock<std::mutex> lock;
};

// The label is printed on failure, since the strings themselves can hold unprintable bytes.
struct TextCase {
  const char* what;
  std::string in;
  std::string out;
};

// A malformed sequence is replaced byte by byte and not as a whole: the three bytes of an encoded
// surrogate give three replacement characters. Decoding then resumes at the next byte, so in E2 82
// followed by a less-than sign the two bytes are replaced and the sign is still escaped. Tab, line
// feed and carriage return become character references, while other control characters below the
// space are replaced.
TEST(DocxXmlText, EscapesMarkupAndReplacesWhatXmlCannotHold) {
  // U+FFFD in UTF-8, the replacement character. It is also a valid input and must come through as
  // itself.
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<TextCase> cases = {
      {"plain", "abc", "abc"},
      {"markup characters", "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&#34;e&#39;f"},
      {"tab, line feed, carriage return", "a\tb\nc\rd", "a&#x9;b&#xA;c&#xD;d"},
      {"Hebrew stays", "שלום", "שלום"},
      {"four-byte emoji stays", "\xF0\x9F\x9A\x8C", "\xF0\x9F\x9A\x8C"},
      {"last code point stays", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"DEL stays", "\x7F", "\x7F"},
      {"NUL and other controls", std::string("a\0b\x01\x1F", 5), "a" + fffd + "b" + fffd + fffd},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},
      {"U+FFFD itself stays", fffd, fffd},
      {"U+FFFC stays", "\xEF\xBF\xBC", "\xEF\xBF\xBC"},
      {"encoded surrogate: each byte", "\xED\xA0\x80", fffd + fffd + fffd},
      {"overlong NUL: each byte", "\xC0\x80", fffd + fffd},
      {"overlong three-byte", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"lone continuation byte", "a\x80z", "a" + fffd + "z"},
      {"truncated at the end", "a\xE2\x82", "a" + fffd + fffd},
      {"truncated before ASCII", "\xE2\x82<", fffd + fffd + "&lt;"},
      {"Latin-1 byte", "caf\xE9", "caf" + fffd},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlText(c.in), c.out) << c.what;
}

// The default size belongs to the place the run stands in, such as 12 in a paragraph or 11 in a
// table cell, and counts only when the run has no usable size of its own.
struct RunCase {
  const char* what;
  DocRun run;
  int64_t defaultSize;
  std::string out;
};

TEST(DocxRunXML, WritesFontLookSizeAndLines) {
  // Builds a run inside the table from a default one, so that each case names only the fields it
  // changes.
  auto with = [](auto change) {
    DocRun r;
    change(r);
    return r;
  };
  // Word counts font sizes in half-points, so 12 points are written as 24, once for ordinary and
  // once for complex scripts. The right-to-left mark comes last in the properties.
  const std::string sz24 = "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:rtl/></w:rPr>";
  // Sizes from 1 to 96 are used and anything else falls back to the default: 96 gives 192, while
  // 97, 0 and -4 give the default. Each line feed closes one text element and opens another after
  // a break, so n line feeds always give n + 1 text elements, empty ones included. A carriage
  // return does not break the line and stays in the text as a reference.
  const std::vector<RunCase> cases = {
      {"a&b at size 14", textRun("a&b", 14), 12,
       rPrHead + "<w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/><w:rtl/></w:rPr>"
                 "<w:t xml:space=\"preserve\">a&amp;b</w:t></w:r>"},
      {"bold before colour before size",
       with([](DocRun& r) { r.text = "x"; r.b = true; r.color = "0B1D49"; }), 12,
       rPrHead + "<w:b/><w:bCs/><w:color w:val=\"0B1D49\"/>" + sz24 +
           "<w:t xml:space=\"preserve\">x</w:t></w:r>"},
      {"lower-case colour kept unchanged", with([](DocRun& r) { r.color = "0b1d4a"; }), 12,
       rPrHead + "<w:color w:val=\"0b1d4a\"/>" + sz24 + "<w:t xml:space=\"preserve\"></w:t></w:r>"},
      {"empty text writes one empty text element", DocRun{}, 12,
       rPrHead + sz24 + "<w:t xml:space=\"preserve\"></w:t></w:r>"},
      {"text ending in a line feed", textRun("a\n"), 12,
       rPrHead + sz24 + "<w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\"></w:t></w:r>"},
      {"line feed inside, carriage return kept", textRun("a\r\nb"), 12,
       rPrHead + sz24 +
           "<w:t xml:space=\"preserve\">a&#xD;</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t></w:r>"},
      {"two line feeds give an empty middle line", textRun("a\n\nb"), 12,
       rPrHead + sz24 +
           "<w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\"></w:t><w:br/>"
           "<w:t xml:space=\"preserve\">b</w:t></w:r>"},
      {"size 96 accepted", textRun("", 96), 12,
       rPrHead + "<w:sz w:val=\"192\"/><w:szCs w:val=\"192\"/><w:rtl/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>"},
      {"size 1 accepted", textRun("", 1), 12,
       rPrHead + "<w:sz w:val=\"2\"/><w:szCs w:val=\"2\"/><w:rtl/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>"},
      {"size 0 takes the place's default", textRun("", 0), 11,
       rPrHead + "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:rtl/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>"},
      {"size 97 takes the default", textRun("", 97), 12,
       rPrHead + sz24 + "<w:t xml:space=\"preserve\"></w:t></w:r>"},
      {"size -4 takes the default", textRun("", -4), 12,
       rPrHead + sz24 + "<w:t xml:space=\"preserve\"></w:t></w:r>"},
  };
  for (const auto& c : cases) EXPECT_EQ(runXML(c.defaultSize, c.run), c.out) << c.what;
}

TEST(DocxRunXML, ColourNotOfSixHexDigitsIsAutomatic) {
  // Both the length and every character count. The value 0G1D49 and the one with a leading space
  // have six characters and are still refused, and the hash form is not accepted either.
  for (const char* color : {"#0B1D49", "0B1D4", "0B1D49A", "0G1D49", "", " 0B1D4"}) {
    DocRun r;
    r.color = color;
    EXPECT_EQ(runXML(12, r).find("w:color"), std::string::npos) << color;
  }
}

// The order is style, keep with next, direction, spacing, alignment. The schema defines these as a
// sequence, so a property written out of place makes the document invalid.
TEST(DocxParagraph, WritesPropertiesInSchemaOrder) {
  struct Case {
    const char* what;
    std::string style, align;
    int64_t space;
    bool keep;
    std::string out;
  };
  // Space after is given in points and written in twips, 20 to the point, so 6 becomes 120. It is
  // held between 0 and 1584 points before multiplying: 1585 gives 31680 just as 1584 does, and the
  // largest 64-bit value cannot overflow. The smallest one is spelled as a subtraction because its
  // digits alone do not fit the signed type.
  const std::vector<Case> cases = {
      {"empty p paragraph", "", "", 6, false,
       "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>"},
      {"spacer paragraph", "", "", 4, false,
       "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"80\"/></w:pPr></w:p>"},
      {"style, keep, spacing, centring", "Heading1", "center", 8, true,
       "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:keepNext/><w:bidi/>"
       "<w:spacing w:before=\"0\" w:after=\"160\"/><w:jc w:val=\"center\"/></w:pPr></w:p>"},
      {"alignment other than exactly center", "", "Center", 0, false,
       "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr></w:p>"},
      {"negative space is none", "", "right", -3, false,
       "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr></w:p>"},
      {"the most Word takes", "", "", 1584, false,
       "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"31680\"/></w:pPr></w:p>"},
      {"more is cut to that", "", "", 1585, false,
       "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"31680\"/></w:pPr></w:p>"},
      {"huge space does not overflow", "", "", 9223372036854775807, false,
       "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"31680\"/></w:pPr></w:p>"},
      {"nor the least", "", "", -9223372036854775807 - 1, false,
       "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr></w:p>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paraXMLKeep({}, c.style, c.align, 12, c.space, c.keep), c.out) << c.what;
  }
}

TEST(DocxParagraph, RunsTakeTheParagraphDefaultSize) {
  // The paragraph's 15 reaches only the run without a size, which gives 30 half-points. The second
  // run keeps its own 20 and gives 40.
  std::string p = paraXMLKeep({textRun("a"), textRun("b", 20)}, "", "", 15, 6, false);
  EXPECT_EQ(p, "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr>" +
                   runXML(15, textRun("a")) + runXML(15, textRun("b", 20)) + "</w:p>");
  EXPECT_NE(p.find("<w:sz w:val=\"30\"/>"), std::string::npos);
  EXPECT_NE(p.find("<w:sz w:val=\"40\"/>"), std::string::npos);
}

// A run with a picture is a drawing only: its text and bold are dropped. The first picture takes
// number 1 in the relationship id, the drawing id and the file name, and its decoded bytes are
// stored for the package to write later.
TEST_F(DocxMarkup, PictureRunIsTheWholeInlineDrawing) {
  DocRun r = picRun(pngURL);
  r.text = "ignored";
  r.b = true;
  std::string out = runXML(12, r);
  EXPECT_EQ(out,
            "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
            "<wp:extent cx=\"1016000\" cy=\"1016000\"/><wp:docPr id=\"1\" name=\"Picture 1\"/>"
            "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"pic1.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
            "<pic:blipFill><a:blip r:embed=\"img1\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
            "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1016000\" cy=\"1016000\"/></a:xfrm>"
            "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
            "</a:graphic></wp:inline></w:drawing></w:r>");
  ASSERT_EQ(docPics.size(), 1u);
  EXPECT_EQ(docPics[0].ext, "png");
  // The length is given so that the comparison covers exactly the eight decoded bytes.
  EXPECT_EQ(docPics[0].bytes, std::string("\x89PNG\r\n\x1a\n", 8));
}

// Points are multiplied by 12700 to give EMU, so 200 becomes 2540000. A width out of range becomes
// 80, and a height out of range takes the width already settled: 200 by 701 is drawn 200 by 200,
// while 0 by 100 becomes 80 by 100.
TEST_F(DocxMarkup, PictureSizeFallsBackWithinItsBounds) {
  struct Case {
    int64_t w, h;
    std::string cx, cy;
  };
  const std::vector<Case> cases = {
      {600, 0, "1016000", "1016000"},   // width out of range: 80, height follows it
      {200, 0, "2540000", "2540000"},   // square
      {200, 701, "2540000", "2540000"},
      {500, 700, "6350000", "8890000"},
      {1, 1, "12700", "12700"},
      {0, 100, "1016000", "1270000"},
      {-5, -5, "1016000", "1016000"},
  };
  // Each round adds another picture and moves the ids on, so only the sizes are looked for. The
  // frame and the shape inside it each carry the size, and the two must agree.
  for (const auto& c : cases) {
    std::string out = picXML(picRun(pngURL, c.w, c.h));
    std::string extent = "<wp:extent cx=\"" + c.cx + "\" cy=\"" + c.cy + "\"/>";
    std::string ext = "<a:ext cx=\"" + c.cx + "\" cy=\"" + c.cy + "\"/>";
    EXPECT_NE(out.find(extent), std::string::npos) << c.w << "x" << c.h;
    EXPECT_NE(out.find(ext), std::string::npos) << c.w << "x" << c.h;
  }
}

// The prefix must match exactly, including case, and the payload must be complete standard base64
// with its padding and no whitespace.
TEST_F(DocxMarkup, InvalidPictureWritesNothingAndTakesNoNumber) {
  const std::vector<std::string> bad = {
      "data:image/gif;base64,R0lGOD==",
      "data:image/jpg;base64,/9j/4AAQ",
      "DATA:image/png;base64,iVBORw0KGgo=",
      " data:image/png;base64,iVBORw0KGgo=",
      "data:image/png;base64,",
      "data:image/png,iVBORw0KGgo=",
      "data:image/png;base64,iVBORw0KGgo",        // padding missing
      "data:image/png;base64,iVBORw0KGgo=\n",     // line break
      "data:image/png;base64,iVBO\nRw0KGgo=",
      "data:image/png;base64,iVBO Rw0KGgo=",
      "data:image/jpeg;base64,_9j_4AAQ",          // URL-safe alphabet
      "data:image/png;base64,====",
      "data:image/png;base64,A===",
      "data:image/png;base64,iVBORw0KGgo=AAAA",   // text after the padding
      "data:image/png;base64,!!!!",
  };
  for (const auto& url : bad) {
    EXPECT_EQ(runXML(12, picRun(url)), "") << url;
    // The paragraph around a refused picture is still written, with its properties but no run.
    EXPECT_EQ(paraXMLKeep({picRun(url)}, "", "", 12, 6, false),
              "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>")
        << url;
  }
  EXPECT_TRUE(docPics.empty());
  // After all the refused pictures the first valid one still gets number 1. A number is therefore
  // taken only once decoding has succeeded, which keeps the relationship ids free of gaps.
  std::string next = picXML(picRun(jpegURL));
  EXPECT_NE(next.find("<wp:docPr id=\"1\" name=\"Picture 1\"/>"), std::string::npos);
  EXPECT_NE(next.find("name=\"pic1.jpg\""), std::string::npos);
  ASSERT_EQ(docPics.size(), 1u);
  EXPECT_EQ(docPics[0].ext, "jpg");
  // The data contains a zero byte, so the length has to be given or the literal would end there.
  EXPECT_EQ(docPics[0].bytes, std::string("\xFF\xD8\xFF\xE0\x00\x10", 6));
}

// The paragraph's picture is number 1. In the cell the first picture is number 2, the undecodable
// one is skipped, and the last is number 3. The paragraph must be written before the table for
// this to hold.
TEST_F(DocxMarkup, PicturesAreNumberedInWritingOrderAcrossParagraphsAndCells) {
  DocBlock table;
  table.t = "table";
  DocCell c;
  c.paras = {{picRun(jpegURL)}, {picRun("data:image/png;base64,bad")}, {picRun(pngURL)}};
  table.rows = {{c}};
  std::string body = paraXMLKeep({picRun(pngURL)}, "", "", 12, 6, false);
  body += tableXML(table);
  for (const char* id : {"r:embed=\"img1\"", "r:embed=\"img2\"", "r:embed=\"img3\""}) {
    EXPECT_EQ(count(body, id), 1u) << id;
  }
  EXPECT_LT(body.find("img1"), body.find("img2"));
  EXPECT_LT(body.find("img2"), body.find("img3"));
  EXPECT_EQ(body.find("img4"), std::string::npos);
  // The same PNG address appears twice and is stored twice: pictures given inline are not merged.
  ASSERT_EQ(docPics.size(), 3u);
  EXPECT_EQ(docPics[0].ext, "png");
  EXPECT_EQ(docPics[1].ext, "jpg");
  EXPECT_EQ(docPics[2].ext, "png");
}

// Only the prefix is judged here. The carriage return in the payload comes through untouched and
// is left for the decoding step to refuse, but an empty payload already gives no result.
TEST(DocxSplitPicURL, ReadsTheTypeAndKeepsTheRest) {
  auto png = splitPicURL("data:image/png;base64,AB\r");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->ext, "png");
  EXPECT_EQ(png->base64, "AB\r");
  auto jpeg = splitPicURL("data:image/jpeg;base64,x");
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->ext, "jpg");
  EXPECT_FALSE(splitPicURL("data:image/jpeg;base64,"));
  EXPECT_FALSE(splitPicURL("data:image/PNG;base64,AAAA"));
}

// The table properties as written for every table with single lines.
const std::string tblPrSingle =
    "<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=\"10200\" w:type=\"dxa\"/><w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
    "<w:left w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
    "<w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
    "<w:right w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
    "<w:insideH w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
    "<w:insideV w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
    "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"60\" w:type=\"dxa\"/>"
    "<w:left w:w=\"100\" w:type=\"dxa\"/><w:bottom w:w=\"60\" w:type=\"dxa\"/>"
    "<w:right w:w=\"100\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>";
// The paragraph after every written table, with 4 points below it.
const std::string spacer =
    "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"80\"/></w:pPr></w:p>";
// A cell without content still gets a paragraph, because Word requires every cell to end in one.
// Its space below is 2 points.
const std::string emptyCellPara =
    "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"40\"/></w:pPr></w:p>";

TEST_F(DocxMarkup, TableIsWrittenWholeWithItsSpacer) {
  DocBlock t;
  t.t = "table";
  t.head = true;
  t.height = 22;
  // The second row has no cells of its own and is filled up to the two columns of the first. The
  // total width of 10200 is shared equally, 5100 each, and the height of 22 points becomes 440
  // twips on both rows.
  t.rows = {{cell("א", "EEF1F8"), cell("ב")}, {}};
  std::string cellA = "<w:tc><w:tcPr><w:tcW w:w=\"5100\" w:type=\"dxa\"/>"
                      "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"EEF1F8\"/></w:tcPr>"
                      "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"40\"/></w:pPr>" +
                      runXML(11, textRun("א")) + "</w:p></w:tc>";
  std::string cellB = "<w:tc><w:tcPr><w:tcW w:w=\"5100\" w:type=\"dxa\"/></w:tcPr>"
                      "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"40\"/></w:pPr>" +
                      runXML(11, textRun("ב")) + "</w:p></w:tc>";
  std::string emptyCell = "<w:tc><w:tcPr><w:tcW w:w=\"5100\" w:type=\"dxa\"/></w:tcPr>" +
                          emptyCellPara + "</w:tc>";
  EXPECT_EQ(tableXML(t),
            tblPrSingle + "<w:tblGrid><w:gridCol w:w=\"5100\"/><w:gridCol w:w=\"5100\"/></w:tblGrid>"
                          "<w:tr><w:trPr><w:cantSplit/><w:tblHeader/><w:trHeight w:val=\"440\" w:hRule=\"atLeast\"/></w:trPr>" +
                cellA + cellB +
                "</w:tr><w:tr><w:trPr><w:cantSplit/><w:trHeight w:val=\"440\" w:hRule=\"atLeast\"/></w:trPr>" +
                emptyCell + emptyCell + "</w:tr></w:tbl>" + spacer);
}

// A width is a percentage of 10200 twips, so 30 gives 3060. Without a positive entry a column
// takes an equal share by column count, 3400 of three, whatever the other columns received, so the
// sum need not be 10200. Surplus entries are ignored. The percentage is capped at 310, which gives
// 31620, since 311 would pass 31680.
TEST_F(DocxMarkup, ColumnWidthsComeFromPerCentOrAnEqualShare) {
  struct Case {
    const char* what;
    std::vector<int64_t> widths;
    std::vector<std::string> grid;
  };
  const std::vector<Case> cases = {
      {"no widths", {}, {"3400", "3400", "3400"}},
      {"first given", {50}, {"5100", "3400", "3400"}},
      {"zero and negative take a share", {0, -5, 30}, {"3400", "3400", "3060"}},
      {"more entries than columns", {10, 10, 10, 10}, {"1020", "1020", "1020"}},
      {"not bounded above 100", {200, 1, 1}, {"20400", "102", "102"}},
      {"but never past the widest page Word takes", {310, 311, 9223372036854775807}, {"31620", "31620", "31620"}},
  };
  for (const auto& c : cases) {
    DocBlock t;
    t.t = "table";
    t.widths = c.widths;
    t.rows = {{cell("a"), cell("b"), cell("c")}};
    std::string out = tableXML(t);
    std::string grid = "<w:tblGrid>";
    for (const auto& g : c.grid) grid += "<w:gridCol w:w=\"" + g + "\"/>";
    grid += "</w:tblGrid>";
    EXPECT_NE(out.find(grid), std::string::npos) << c.what;
    // The grid and the cells state the width separately, so both places are checked.
    for (std::size_t k = 0; k < c.grid.size(); ++k) {
      EXPECT_NE(out.find("<w:tcW w:w=\"" + c.grid[k] + "\" w:type=\"dxa\"/>"), std::string::npos)
          << c.what << " column " << k;
    }
  }
  // 10200 divided by 7 is 1457.14, so the seven columns together come to 10199.
  DocBlock seven;
  seven.rows = {std::vector<DocCell>(7)};
  EXPECT_EQ(count(tableXML(seven), "<w:gridCol w:w=\"1457\"/>"), 7u);  // rounded down
}

TEST_F(DocxMarkup, ShortRowsAreFilledUpToTheWidestRow) {
  DocBlock t;
  t.rows = {{cell("x")}, {cell("a"), cell("b"), cell("c")}};
  std::string out = tableXML(t);
  EXPECT_EQ(count(out, "<w:gridCol "), 3u);
  EXPECT_EQ(count(out, "<w:tc>"), 6u);
  // Cuts out the first row alone, so the added cells are not confused with those of the full row.
  std::string firstRow = out.substr(out.find("<w:tr>"), out.find("</w:tr>") - out.find("<w:tr>"));
  EXPECT_EQ(count(firstRow, "<w:tc>"), 3u);
  // The cell with text does not match this, because its paragraph goes on with a run where the
  // empty one closes.
  EXPECT_EQ(count(firstRow, emptyCellPara), 2u);
}

TEST_F(DocxMarkup, TableWithoutCellsIsLeftOutEntirely) {
  DocBlock none;
  EXPECT_EQ(tableXML(none), "");
  // Rows alone do not make a table. With no column in any of them nothing is written, not even the
  // spacer.
  DocBlock empty;
  empty.rows = {{}, {}, {}};
  EXPECT_EQ(tableXML(empty), "");
}

TEST_F(DocxMarkup, HeaderRowIsOnlyTheFirst) {
  DocBlock t;
  t.head = true;
  t.rows = {{cell("h")}, {cell("a")}, {cell("b")}};
  std::string out = tableXML(t);
  EXPECT_EQ(count(out, "<w:tblHeader/>"), 1u);
  // Both searches find the first occurrence, so these two lines place the mark inside the first
  // row.
  EXPECT_GT(out.find("<w:tblHeader/>"), out.find("<w:tr>"));
  EXPECT_LT(out.find("<w:tblHeader/>"), out.find("</w:tr>"));
  t.head = false;
  EXPECT_EQ(count(tableXML(t), "<w:tblHeader/>"), 0u);
}

// Word keeps a row with the following one when its paragraphs are kept with the next. The first
// two rows hold three paragraphs each, so three marks each. The last row has none, or the table
// would also cling to whatever follows it.
TEST_F(DocxMarkup, KeepHoldsEveryRowButTheLastWithTheNext) {
  DocBlock t;
  t.keep = true;
  DocCell two;
  two.paras = {{textRun("1")}, {textRun("2")}};
  t.rows = {{two, cell("a")}, {cell("b"), two}, {cell("c"), cell("d")}};
  std::string out = tableXML(t);
  std::vector<std::string> rows;
  for (auto p = out.find("<w:tr>"); p != std::string::npos; p = out.find("<w:tr>", p + 1)) {
    rows.push_back(out.substr(p, out.find("</w:tr>", p) - p));
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(count(rows[0], "<w:keepNext/>"), 3u);
  EXPECT_EQ(count(rows[1], "<w:keepNext/>"), 3u);
  EXPECT_EQ(count(rows[2], "<w:keepNext/>"), 0u);
  EXPECT_EQ(out.substr(out.find("</w:tbl>")), "</w:tbl>" + spacer);  // the spacer is never kept
  t.keep = false;
  EXPECT_EQ(count(tableXML(t), "<w:keepNext/>"), 0u);
}

TEST_F(DocxMarkup, DashedCentredTableWithFillBeforeVerticalCentring) {
  DocBlock t;
  t.border = "dashed";
  t.center = true;
  // Only the first shade is six hex digits. The one with a hash and the one with five digits leave
  // their cells without a fill.
  t.rows = {{cell("a", "eef1f8"), cell("b", "#EEF1F8"), cell("c", "EEF1F")}};
  std::string out = tableXML(t);
  EXPECT_EQ(count(out, "w:val=\"dashed\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"), 6u);
  EXPECT_EQ(out.find("w:val=\"single\""), std::string::npos);
  // The fill has to come before the vertical alignment in the cell's properties, as the schema
  // orders them.
  EXPECT_NE(out.find("<w:tcW w:w=\"3400\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:color=\"auto\" "
                     "w:fill=\"eef1f8\"/><w:vAlign w:val=\"center\"/></w:tcPr>"),
            std::string::npos);
  EXPECT_EQ(count(out, "<w:shd "), 1u);
  EXPECT_EQ(count(out, "<w:vAlign w:val=\"center\"/>"), 3u);
  EXPECT_EQ(count(out, "<w:jc w:val=\"center\"/>"), 3u);  // cell paragraphs, not the spacer
  EXPECT_EQ(out.substr(out.find("</w:tbl>")), "</w:tbl>" + spacer);
  // Borders, then the fixed layout, then the cell margins.
  EXPECT_LT(out.find("<w:tblBorders>"), out.find("<w:tblLayout"));
  EXPECT_LT(out.find("<w:tblLayout"), out.find("<w:tblCellMar>"));
  // Border names are matched by exact case, so this one falls back to single lines.
  t.border = "Dashed";
  EXPECT_EQ(tableXML(t).find("dashed"), std::string::npos);
}

TEST_F(DocxMarkup, RowHeightOnlyWhenAboveZero) {
  DocBlock t;
  t.rows = {{cell("a")}};
  // Without a positive height the element is left out altogether and Word sizes the row by its
  // content.
  for (int64_t h : {0, -1}) {
    t.height = h;
    EXPECT_EQ(tableXML(t).find("trHeight"), std::string::npos) << h;
  }
  // Heights have the same ceiling as paragraph spacing, 1584 points or 31680 twips, applied before
  // the multiplication so that the largest value does not overflow.
  const std::pair<int64_t, const char*> heights[] = {
      {1, "20"}, {1584, "31680"}, {1585, "31680"}, {9223372036854775807, "31680"}};
  for (const auto& [h, twips] : heights) {
    t.height = h;
    EXPECT_NE(tableXML(t).find("<w:trHeight w:val=\"" + std::string(twips) + "\" w:hRule=\"atLeast\"/>"),
              std::string::npos) << h;
  }
}

TEST(DocxPageBreak, IsTheFixedParagraph) {
  EXPECT_EQ(pageBreakXML, "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>");
}

TEST_F(DocxMarkup, TableWithoutLinesCanHaveARuleUnderIt) {
  DocBlock t;
  t.border = "none";
  t.rows = {{cell("a"), cell("b")}};
  std::string bare = tableXML(t);
  EXPECT_NE(bare.find("<w:tblBorders><w:top w:val=\"nil\"/><w:left w:val=\"nil\"/><w:bottom w:val=\"nil\"/>"
                      "<w:right w:val=\"nil\"/><w:insideH w:val=\"nil\"/><w:insideV w:val=\"nil\"/></w:tblBorders>"),
            std::string::npos);
  // The rule takes the place of the bottom line only, so five of the six nil borders remain.
  t.rule = "0B1D49";
  std::string ruled = tableXML(t);
  EXPECT_NE(ruled.find("<w:left w:val=\"nil\"/><w:bottom w:val=\"single\" w:sz=\"15\" w:space=\"0\" "
                       "w:color=\"0B1D49\"/><w:right w:val=\"nil\"/>"),
            std::string::npos);
  EXPECT_EQ(count(ruled, "w:val=\"nil\""), 5u);
  // A rule under a table with lines replaces only its bottom line.
  t.border = "";
  std::string lined = tableXML(t);
  EXPECT_EQ(count(lined, "w:val=\"single\" w:sz=\"6\""), 5u);
  EXPECT_EQ(count(lined, "w:color=\"0B1D49\""), 1u);
  // A rule that is not six hex digits is ignored and the bottom stays nil like the rest.
  for (const char* bad : {"#0B1D49", "0B1D4", "navy", ""}) {
    t.rule = bad;
    t.border = "none";
    EXPECT_EQ(count(tableXML(t), "w:val=\"nil\""), 6u) << bad;
  }
  t.rule = "";
  // Like the dashed value, this is matched by case, so the table gets all six ordinary lines.
  t.border = "None";
  EXPECT_EQ(count(tableXML(t), "w:val=\"single\""), 6u);
}

// A cell's own alignment wins over the centring of the table. The value left is not recognised and
// counts as none: that cell has no alignment at first and is centred once the table is.
TEST_F(DocxMarkup, CellAlignmentGoesToTheEndOrTheCentreOverTheTables) {
  DocBlock t;
  DocCell end = cell("תאריך");
  end.align = "end";
  end.paras.push_back({textRun("שורה")});
  DocCell mid = cell("b");
  mid.align = "center";
  DocCell odd = cell("c");
  odd.align = "left";
  t.rows = {{end, mid, odd}};
  std::string out = tableXML(t);
  EXPECT_EQ(count(out, "<w:jc w:val=\"right\"/>"), 2u);  // both paragraphs of the first cell
  EXPECT_EQ(count(out, "<w:jc w:val=\"center\"/>"), 1u);
  t.center = true;
  out = tableXML(t);
  EXPECT_EQ(count(out, "<w:jc w:val=\"right\"/>"), 2u);
  EXPECT_EQ(count(out, "<w:jc w:val=\"center\"/>"), 2u);  // the centred cell and the one without its own
  // The end of a right-to-left line: Word and LibreOffice read "right" there as its end.
  EXPECT_EQ(paraXMLKeep({}, "", "end", 12, 6, false),
            "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/><w:jc w:val=\"right\"/></w:pPr></w:p>");
}

TEST_F(DocxMarkup, PictureByItsPlaceIsStoredOnceAndDrawnEveryTime) {
  const std::vector<std::string> pics = {pngURL, "data:image/gif;base64,R0lGOD=="};
  // The two lists run side by side, one number for each picture and all 0 at the start.
  docRefPics.assign(pics.begin(), pics.end());
  docRefNums.assign(pics.size(), 0);
  DocRun ref;
  // Places count from 1, so this is the PNG. Place 2 is a GIF, which is refused and draws nothing.
  ref.pic = 1;
  ref.w = 85;
  ref.h = 43;
  DocRun bad = ref;
  bad.pic = 2;
  DocRun past = textRun("טקסט");
  past.pic = 3;
  // The PNG is drawn first and becomes picture 1, the JPEG picture 2, and the later use of the PNG
  // reuses number 1. That makes two stored pictures but three drawings.
  std::string body = paraXMLKeep({ref, picRun(jpegURL), bad, past}, "", "", 12, 6, false);
  body += runXML(12, ref);
  ASSERT_EQ(docPics.size(), 2u);
  EXPECT_EQ(docPics[0].ext, "png");
  EXPECT_EQ(docPics[1].ext, "jpg");
  EXPECT_EQ(count(body, "<a:blip r:embed=\"img1\"/>"), 2u);
  EXPECT_EQ(count(body, "<a:blip r:embed=\"img2\"/>"), 1u);
  EXPECT_EQ(count(body, "<w:drawing>"), 3u);
  // Every drawing has its own id; the stored picture keeps its number in its name.
  for (const char* id : {"<wp:docPr id=\"1\" name=\"Picture 1\"/>", "<wp:docPr id=\"2\" name=\"Picture 2\"/>",
                         "<wp:docPr id=\"3\" name=\"Picture 3\"/>", "<pic:cNvPr id=\"3\" name=\"pic1.png\"/>"}) {
    EXPECT_EQ(count(body, id), 1u) << id;
  }
  EXPECT_EQ(count(body, "<wp:extent cx=\"1079500\" cy=\"546100\"/>"), 2u);
  // A place past the list is no picture: the run is text.
  EXPECT_EQ(count(body, ">טקסט</w:t>"), 1u);
  // The refused picture and the place past the list did not advance the counter.
  EXPECT_EQ(docDrawings, 3u);
}

}  // namespace
