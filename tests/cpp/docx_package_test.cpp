/*
 * Builds whole documents with makeDocx and takes the resulting archives apart again. Most tests go
 * through build, which passes the bytes to readZip, and then look up single parts by name or
 * compare the body between a fixed head and tail. readZip joins two independent readings, the raw
 * local headers and the central directory as minizip sees it, so each entry is checked for
 * agreement as well as content. The rest covers the state kept between documents: pictures must
 * start afresh for each one, also when two threads export at once.
 */
#include <gtest/gtest.h>
#include <unzip.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "docout/docx_markup.h"
#include "docout/docx_package.h"
#include "tests/lib/zip_memory.h"

namespace {

// One entry of an archive as its local header and the central directory describe it.
struct Entry {
  std::string name;
  int method = -1;
  unsigned flags = 0;
  // Fields that must turn out zero start at 1, so one that was never filled in fails its check
  // instead of passing by accident.
  unsigned long dosDate = 1;
  unsigned localTime = 1, localDate = 1;
  std::size_t localExtra = 1, centralExtra = 1, comment = 1;
  std::string data;
};

// Reads a little-endian number of up to four bytes by starting at the highest: the bytes 50 4B 03
// 04 give 0x04034b50. The range must lie inside the string, as nothing is checked here.
uint32_t le(const std::string& s, std::size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Reads the archive twice: the local headers straight from the bytes, the contents through
// minizip's own reader, which also checks every CRC.
std::vector<Entry> readZip(const std::string& zip) {
  std::vector<Entry> out;
  std::size_t at = 0;
  // A local header has 30 fixed bytes, followed by the name, the extra field and the compressed
  // data. Adding these lengths leads to the next header, and the loop ends at the first other
  // signature.
  while (at + 30 <= zip.size() && le(zip, at, 4) == 0x04034b50) {
    Entry e;
    e.flags = le(zip, at + 6, 2);
    e.localTime = le(zip, at + 10, 2);
    e.localDate = le(zip, at + 12, 2);
    // The walk relies on the compressed size being in the local header itself. An archive that put
    // the sizes only after the data would leave the position short of the next entry.
    std::size_t csize = le(zip, at + 18, 4);
    std::size_t nameLen = le(zip, at + 26, 2);
    e.localExtra = le(zip, at + 28, 2);
    e.name = zip.substr(at + 30, nameLen);
    out.push_back(e);
    at += 30 + nameLen + e.localExtra + csize;
  }
  // If any length above were wrong, the position would not be at the start of the central
  // directory.
  EXPECT_EQ(le(zip, at, 4), 0x02014b50u) << "central directory right after the entries";

  ZipSource src{zip};
  unzFile uz = openZipInMemory(src);
  EXPECT_NE(uz, nullptr);
  // A fatal assertion needs a function returning void, so the failure is recorded above and the
  // function leaves by hand.
  if (!uz) return {};
  std::size_t i = 0;
  // The central directory is expected in the same order as the local entries, so one index serves
  // both and the names are compared at each step.
  for (int rc = unzGoToFirstFile(uz); rc == UNZ_OK; rc = unzGoToNextFile(uz), ++i) {
    unz_file_info64 info;
    char name[512];
    EXPECT_EQ(unzGetCurrentFileInfo64(uz, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    EXPECT_LT(i, out.size());
    // The expectation above does not stop the function, so this guards the index.
    if (i >= out.size()) break;
    Entry& e = out[i];
    EXPECT_EQ(e.name, name);
    e.method = static_cast<int>(info.compression_method);
    e.dosDate = info.dosDate;
    e.centralExtra = info.size_file_extra;
    e.comment = info.size_file_comment;
    EXPECT_EQ(unzOpenCurrentFile(uz), UNZ_OK);
    e.data.resize(info.uncompressed_size);
    // The entry must be read to its end, because minizip compares the CRC on closing only when all
    // the data has been read.
    int n = unzReadCurrentFile(uz, e.data.data(), static_cast<unsigned>(e.data.size()));
    EXPECT_EQ(n, static_cast<int>(e.data.size())) << name;
    EXPECT_EQ(unzCloseCurrentFile(uz), UNZ_OK) << "CRC of " << name;
  }
  // Catches a central directory that lists fewer files than there are local entries.
  EXPECT_EQ(i, out.size());
  unzClose(uz);
  return out;
}

// The pointer leads into the given vector and is valid only as long as that vector lives and is
// not changed.
const Entry* find(const std::vector<Entry>& entries, const std::string& name) {
  for (const auto& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// A missing part is recorded as a failure and read as empty, so the test goes on. The data is
// returned as a copy, which lets callers pass the temporary result of build.
std::string part(const std::vector<Entry>& entries, const std::string& name) {
  const Entry* e = find(entries, name);
  EXPECT_TRUE(e) << name;
  return e ? e->data : std::string();
}

// Gives no list of shared pictures, so a run that refers to one by place finds none. On an error
// the result is an empty list, with the reason in the failure message.
std::vector<Entry> build(const std::string& title, const std::string& credit,
                         const std::vector<DocBlock>& blocks) {
  auto out = makeDocx(title, credit, blocks);
  EXPECT_TRUE(out) << out.error();
  return out ? readZip(*out) : std::vector<Entry>{};
}

std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

DocRun textRun(std::string text) {
  DocRun r;
  r.text = std::move(text);
  return r;
}

DocRun picRun(std::string url) {
  DocRun r;
  r.img = std::move(url);
  return r;
}

// The other fields keep their defaults. For a paragraph that includes a space of 6 points, which
// is why a bare one is expected with 120 twips.
DocBlock block(std::string t, std::vector<DocRun> runs = {}) {
  DocBlock b;
  b.t = std::move(t);
  b.runs = std::move(runs);
  return b;
}

const std::string pngURL = "data:image/png;base64,iVBORw0KGgo=";
const std::string jpegURL = "data:image/jpeg;base64,/9j/4AAQ";
const std::string xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// The two relationships every document has. The list is left open because those of the pictures
// follow before the closing tag.
const std::string relsHead =
    xmlHead + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
              "<Relationship Id=\"rStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>\n"
              "<Relationship Id=\"rFoot\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer1.xml\"/>\n";
const std::string documentHead =
    xmlHead + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
              "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>";
// Page size, margins and footer reference, the same for every document. The reference uses the id
// that the relationship list gives to the footer.
const std::string documentTail =
    "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFoot\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\" w:header=\"400\" "
    "w:footer=\"400\" w:gutter=\"0\"/><w:bidi/></w:sectPr></w:body></w:document>";

// Checks the fixed start and end and returns only what lies between them, so tests can compare the
// blocks without repeating the frame.
std::string bodyOf(const std::string& document) {
  EXPECT_EQ(document.substr(0, documentHead.size()), documentHead);
  EXPECT_GE(document.size(), documentHead.size() + documentTail.size());
  EXPECT_EQ(document.substr(document.size() - documentTail.size()), documentTail);
  return document.substr(documentHead.size(),
                         document.size() - documentHead.size() - documentTail.size());
}

TEST(DocxPackage, DocumentWithoutPicturesHasTheSevenEntriesInOrder) {
  auto entries = build("t", "c", {block("p", {textRun("x")})});
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // The order is compared as well as the names. Media files come after these seven, so later tests
  // find the first picture at index 7.
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                             "word/_rels/document.xml.rels", "word/document.xml",
                                             "word/styles.xml", "word/footer1.xml",
                                             "docProps/core.xml"}));
  EXPECT_EQ(part(entries, "word/_rels/document.xml.rels"), relsHead + "</Relationships>");
}

TEST(DocxPackage, EntriesAreDeflatedWithoutDatesOrExtras) {
  auto entries = build("t", "c", {block("p", {picRun(pngURL)})});
  // The seven fixed entries and one picture, so the loop below covers a media file too.
  ASSERT_EQ(entries.size(), 8u);
  for (const auto& e : entries) {
    // Method 8 is deflate, and it is expected for the picture as well as for the XML parts.
    EXPECT_EQ(e.method, 8) << e.name;
    EXPECT_EQ(e.dosDate, 0u) << e.name;
    EXPECT_EQ(e.localTime, 0u) << e.name;
    EXPECT_EQ(e.localDate, 0u) << e.name;
    EXPECT_EQ(e.localExtra, 0u) << e.name;
    EXPECT_EQ(e.centralExtra, 0u) << e.name;
    EXPECT_EQ(e.comment, 0u) << e.name;
    EXPECT_EQ(e.flags & 1u, 0u) << e.name;  // not encrypted
    EXPECT_FALSE(e.name.ends_with("/")) << "no folder entries: " << e.name;
  }
}

TEST(DocxPackage, FixedPartsAreByteForByte) {
  auto entries = build("", "", {});
  // Both picture types are declared even though this document has no pictures, so the part does
  // not depend on the content.
  EXPECT_EQ(part(entries, "[Content_Types].xml"),
            xmlHead +
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
                "<Default Extension=\"png\" ContentType=\"image/png\"/>\n"
                "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>\n"
                "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
                "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>\n"
                "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>\n"
                "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>\n"
                "</Types>");
  EXPECT_EQ(part(entries, "_rels/.rels"),
            xmlHead +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>\n"
                "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>\n"
                "</Relationships>");
  // The defaults here match what the writers put on single runs: 24 half-points for 12 point text
  // and 44 for the first heading. A change on one side needs the same change on the other.
  EXPECT_EQ(part(entries, "word/styles.xml"),
            xmlHead +
                "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
                "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"he-IL\" w:bidi=\"he-IL\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:bidi/><w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>\n"
                "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:pPr><w:bidi/></w:pPr></w:style>\n"
                "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:bidi/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=\"44\"/><w:szCs w:val=\"44\"/></w:rPr></w:style>\n"
                "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:bidi/><w:spacing w:before=\"200\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=\"30\"/><w:szCs w:val=\"30\"/></w:rPr></w:style>\n"
                "</w:styles>");
}

TEST(DocxPackage, EmptyDocumentHasEmptyBodyAndAnEmptyCentredFooter) {
  auto entries = build("", "", {});
  EXPECT_EQ(bodyOf(part(entries, "word/document.xml")), "");
  // An empty credit does not drop the footer. Its one run stays, with empty text at 9 points.
  EXPECT_EQ(part(entries, "word/footer1.xml"),
            xmlHead +
                "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/><w:jc w:val=\"center\"/></w:pPr>"
                "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:color w:val=\"7A7A86\"/>"
                "<w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/><w:rtl/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>"
                "</w:p></w:ftr>");
  EXPECT_NE(part(entries, "docProps/core.xml").find("<dc:title></dc:title>"), std::string::npos);
}

TEST(DocxPackage, FooterCarriesTheCreditEscaped) {
  auto entries = build("", "נוצר ב-Zemrilo & <Quorvell>", {});
  EXPECT_NE(part(entries, "word/footer1.xml")
                .find("<w:t xml:space=\"preserve\">נוצר ב-Zemrilo &amp; &lt;Quorvell&gt;</w:t>"),
            std::string::npos);
}

// Only p, h1, h2, break and table are written. The other kinds at the end of the list, including
// those that differ just in case, add nothing, and neither does a table without cells.
TEST(DocxPackage, BlocksAreWrittenByKind) {
  DocBlock spaced = block("p", {textRun("s")});
  spaced.space = 10;
  spaced.keep = true;
  spaced.align = "center";
  DocBlock h1 = block("h1", {textRun("h")});
  h1.align = "center";
  h1.space = 30;  // not read for headings
  h1.keep = true;
  DocBlock h2 = block("h2");
  DocBlock negative = block("p");
  negative.space = -2;
  DocBlock table;
  table.t = "table";
  table.rows = {{DocCell{}}};
  DocBlock emptyTable;
  emptyTable.t = "table";
  std::vector<DocBlock> blocks = {block("p"), spaced,       h1,          h2,
                                  negative,   block("break"), table,     emptyTable,
                                  block("P"), block("h3"),  block(""),   block("BREAK")};
  std::string body = bodyOf(part(build("", "", blocks), "word/document.xml"));
  // The first heading is expected with 8 points after it and no keep, although the block asks for
  // 30 and true. It still stays with the next paragraph, because the Heading1 style carries that
  // setting. The second heading gets 6 points.
  std::string expected =
      "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>" +
      paraXMLKeep({textRun("s")}, "", "center", 12, 10, true) +
      paraXMLKeep({textRun("h")}, "Heading1", "center", 22, 8, false) +
      "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>"
      "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr></w:p>"
      "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>" +
      tableXML(table);
  EXPECT_EQ(body, expected);
  // The paragraph's own settings do count: its space of 10 points is 200 twips, together with keep
  // and centring.
  EXPECT_NE(body.find("<w:keepNext/><w:bidi/><w:spacing w:before=\"0\" w:after=\"200\"/><w:jc w:val=\"center\"/>"),
            std::string::npos);
  EXPECT_NE(body.find("<w:sz w:val=\"44\"/>"), std::string::npos);  // h1 runs default to 22 points
}

// A picture's number ties three places together: the media file name, the relationship id and the
// reference in the body. If one of them were counted differently, Word would not find the image.
TEST(DocxPackage, PngThenJpegBecomeNumberedMediaWithTheirRelationships) {
  auto entries = build("t", "", {block("p", {picRun(pngURL)}), block("p", {picRun(jpegURL)})});
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[7].name, "word/media/pic1.png");
  EXPECT_EQ(entries[8].name, "word/media/pic2.jpg");
  EXPECT_EQ(entries[7].data, std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(entries[8].data, std::string("\xFF\xD8\xFF\xE0\x00\x10", 6));
  // The JPEG type is stored with the ending jpg, which is the ending the content types declare.
  EXPECT_EQ(part(entries, "word/_rels/document.xml.rels"),
            relsHead +
                "<Relationship Id=\"img1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/pic1.png\"/>\n"
                "<Relationship Id=\"img2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/pic2.jpg\"/>\n"
                "</Relationships>");
  std::string body = bodyOf(part(entries, "word/document.xml"));
  EXPECT_EQ(count(body, "<a:blip r:embed=\"img1\"/>"), 1u);
  EXPECT_EQ(count(body, "<a:blip r:embed=\"img2\"/>"), 1u);
  EXPECT_LT(body.find("img1"), body.find("img2"));
}

TEST(DocxPackage, InvalidPictureTakesNoNumber) {
  auto entries = build("t", "", {block("p", {picRun("data:image/png;base64,%%%%"), picRun(jpegURL)})});
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[7].name, "word/media/pic1.jpg");
  std::string rels = part(entries, "word/_rels/document.xml.rels");
  // The space in the search text keeps the enclosing Relationships tag out of the count. The three
  // are the styles, the footer and the one valid picture.
  EXPECT_EQ(count(rels, "<Relationship "), 3u);
  EXPECT_NE(rels.find("Id=\"img1\""), std::string::npos);
  EXPECT_EQ(count(part(entries, "word/document.xml"), "<w:drawing>"), 1u);
}

TEST(DocxPackage, PicturesListIsRestartedForEveryDocumentAndKeptUntilTheNext) {
  // Leaves two PNG pictures behind, which the next document must not inherit.
  build("a", "", {block("p", {picRun(pngURL), picRun(pngURL)})});
  auto entries = build("b", "", {block("p", {picRun(jpegURL)})});
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[7].name, "word/media/pic1.jpg");
  // The list is shared by every export, so it is read directly only under the lock.
  std::lock_guard lock(docxLock);
  // The pictures of the last document remain in the list after makeDocx has returned, and picRels
  // builds its lines from them.
  ASSERT_EQ(docPics.size(), 1u);
  EXPECT_EQ(docPics[0].ext, "jpg");
  EXPECT_EQ(picRels(),
            "<Relationship Id=\"img1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/pic1.jpg\"/>\n");
}

// The body holds other text, so finding the title in the document part, escaped or not, would mean
// it was written there as well.
TEST(DocxPackage, TitleIsEscapedIntoCorePropertiesOnly) {
  auto entries = build("a&b<c", "", {block("p", {textRun("גוף")})});
  std::string core = part(entries, "docProps/core.xml");
  EXPECT_NE(core.find("<dc:title>a&amp;b&lt;c</dc:title><dc:creator>Zemrilo · Quorvell</dc:creator>\n"),
            std::string::npos);
  std::string document = part(entries, "word/document.xml");
  EXPECT_EQ(document.find("a&amp;b"), std::string::npos);
  EXPECT_EQ(document.find("a&b"), std::string::npos);
}

// "YYYY-MM-DDTHH:MM:SSZ" as seconds since the epoch, or -1 when it is not of that form.
long long parseUTC(const std::string& s) {
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':' || s[19] != 'Z') {
    return -1;
  }
  // These are all the positions not taken by a separator. Checking them first means that stoi
  // below meets digits only.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (s[i] < '0' || s[i] > '9') return -1;
  }
  std::tm tm{};
  // The tm structure counts years from 1900 and months from 0.
  tm.tm_year = std::stoi(s.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(s.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(s.substr(8, 2));
  tm.tm_hour = std::stoi(s.substr(11, 2));
  tm.tm_min = std::stoi(s.substr(14, 2));
  tm.tm_sec = std::stoi(s.substr(17, 2));
  // timegm would quietly turn hour 24 into the next day, so it is refused here.
  if (tm.tm_hour > 23) return -1;
  // timegm reads the fields as UTC, where mktime would shift the result by the local time zone.
  return static_cast<long long>(timegm(&tm));
}

TEST(DocxPackage, CorePropertiesCarryOneUtcTime) {
  // The two clock readings enclose the build, so the time in the document must lie between them.
  // All three are whole seconds, so equality is allowed at both ends.
  long long before = static_cast<long long>(std::time(nullptr));
  std::string core = part(build("t", "", {}), "docProps/core.xml");
  long long after = static_cast<long long>(std::time(nullptr));
  const std::string head =
      xmlHead +
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
      "<dc:title>t</dc:title><dc:creator>Zemrilo · Quorvell</dc:creator>\n"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">";
  ASSERT_EQ(core.substr(0, head.size()), head);
  std::string created = core.substr(head.size(), 20);
  const std::string middle = "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
  // The string cut from the created field is expected again as the modified one, so a second clock
  // reading in between could show up as a difference.
  EXPECT_EQ(core.substr(head.size() + 20),
            middle + created + "</dcterms:modified>\n</cp:coreProperties>");
  long long when = parseUTC(created);
  // Text of the wrong form gives -1 and fails here.
  EXPECT_GE(when, before) << created;
  EXPECT_LE(when, after) << created;
}

// The two threads differ in number and type of pictures, three PNG against five JPEG. If they
// mixed in the shared list, the entry count, a name or the bytes would be wrong.
TEST(DocxPackage, TwoExportsAtOnceEachHoldOnlyTheirOwnPictures) {
  auto run = [](const std::string& url, std::size_t pictures, const std::string& media,
                const std::string& bytes, std::vector<std::string>& faults) {
    for (int i = 0; i < 40; ++i) {
      std::vector<DocRun> runs(pictures, picRun(url));
      auto out = makeDocx("t", "", {block("p", runs)});
      if (!out) {
        faults.push_back(out.error());
        continue;
      }
      auto entries = readZip(*out);
      if (entries.size() != 7 + pictures) faults.push_back("entries: " + std::to_string(entries.size()));
      for (std::size_t k = 7; k < entries.size(); ++k) {
        // The first seven entries are the fixed parts, so index 7 must be picture 1, hence k - 6.
        if (entries[k].name != "word/media/pic" + std::to_string(k - 6) + media ||
            entries[k].data != bytes) {
          faults.push_back("foreign picture " + entries[k].name);
        }
      }
    }
  };
  std::vector<std::string> faultsA, faultsB;
  // A thread copies its arguments, so each fault list is wrapped in std::ref to reach the
  // original. Each thread has its own list, and both are read only after the joins.
  std::thread a(run, pngURL, 3, ".png", std::string("\x89PNG\r\n\x1a\n", 8), std::ref(faultsA));
  std::thread b(run, jpegURL, 5, ".jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10", 6), std::ref(faultsB));
  a.join();
  b.join();
  // The message is evaluated only when the expectation fails, so front is never called on an empty
  // list.
  EXPECT_TRUE(faultsA.empty()) << faultsA.front();
  EXPECT_TRUE(faultsB.empty()) << faultsB.front();
}

TEST(DocxZip, EmptyAndLargeEntriesRoundTrip) {
  // 3 << 20 is 3145728 bytes. The fill varies from byte to byte, so data that is lost, repeated or
  // moved shows in the comparison, which a block of zeros would hide.
  std::string large(3 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 3);
  auto out = zipArchive({{"a.txt", ""}, {"b/c.bin", large}});
  ASSERT_TRUE(out) << out.error();
  auto entries = readZip(*out);
  ASSERT_EQ(entries.size(), 2u);
  // An entry without data still has its header and directory record, and it must not disturb the
  // one after it.
  EXPECT_EQ(entries[0].data, "");
  EXPECT_EQ(entries[1].name, "b/c.bin");
  EXPECT_EQ(entries[1].data, large);
}

TEST(DocxPackage, PictureShownOnEveryPageIsOneMediaPart) {
  DocRun ref;
  ref.pic = 1;
  std::vector<DocBlock> blocks;
  for (int i = 0; i < 3; ++i) {
    if (i) blocks.push_back(block("break"));
    blocks.push_back(block("p", {ref, textRun("עותק")}));
  }
  blocks.push_back(block("p", {picRun(jpegURL)}));
  // The fourth argument is the list that places refer to, counting from 1, so each of the three
  // pages shows its first picture.
  auto out = makeDocx("t", "", blocks, {pngURL});
  ASSERT_TRUE(out) << out.error();
  auto entries = readZip(*out);
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[7].name, "word/media/pic1.png");
  EXPECT_EQ(entries[8].name, "word/media/pic2.jpg");
  std::string rels = part(entries, "word/_rels/document.xml.rels");
  // Four drawings but two relationships: the shared picture is stored once and the JPEG given
  // inline gets the next number.
  EXPECT_EQ(count(rels, "relationships/image"), 2u);
  std::string body = bodyOf(part(entries, "word/document.xml"));
  EXPECT_EQ(count(body, "<a:blip r:embed=\"img1\"/>"), 3u);
  EXPECT_EQ(count(body, "<a:blip r:embed=\"img2\"/>"), 1u);
  // Drawing ids go on counting over the repeated picture, three times the PNG and then the JPEG as
  // the fourth.
  EXPECT_EQ(count(body, "<wp:docPr id=\"4\" name=\"Picture 4\"/>"), 1u);
  // The next document starts its pictures and drawings afresh and shows none by reference.
  auto next = build("u", "", {block("p", {ref, picRun(pngURL)})});
  // This document has no list, so place 1 leads nowhere and the run is written as text. Only the
  // inline PNG is stored, again as number 1.
  ASSERT_EQ(next.size(), 8u);
  std::string nextBody = bodyOf(part(next, "word/document.xml"));
  EXPECT_EQ(count(nextBody, "<w:drawing>"), 1u);
  EXPECT_EQ(count(nextBody, "<wp:docPr id=\"1\" name=\"Picture 1\"/>"), 1u);
}

}  // namespace
