// The Word description reader and the package writer: whatever the page sends, a document that is
// read becomes a ZIP archive that unpacks with its CRCs intact, holds the parts in their order
// with the pictures as decoded, and whose every XML part is well-formed.
//
// An input that starts with a zero byte is not JSON: the rest makes a description directly, so
// the writers also meet texts, numbers and pictures that a JSON body would take long to reach.
#include <fuzzer/FuzzedDataProvider.h>
#include <unzip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base64.h"
#include "docout/docx_description.h"
#include "docout/docx_markup.h"
#include "docout/docx_package.h"
#include "tests/fuzz/json_reference.h"
#include "tests/fuzz/xml_check.h"
#include "tests/lib/zip_memory.h"

namespace {

// Set at the start of each run, before anything can call fail. It only views the fuzzer's buffer,
// so it is good for that run alone.
std::string_view shown;  // the input, for the report

// Aborts so that the fuzzer records the input as a crash. It does not return, which is why callers
// go on without an else after a failed check.
void fail(const std::string& what) {
  std::fprintf(stderr, "docx: %s\ninput (%zu bytes): %.*s\n", what.c_str(), shown.size(),
               static_cast<int>(shown.size() < 400 ? shown.size() : 400), shown.data());
  std::abort();
}

// ---- A ZIP archive read from memory with minizip's own reader.

struct Unpacked {
  std::string name;
  std::string data;
};

std::vector<Unpacked> unpack(std::string_view bytes) {
  // The end record stands last: no archive comment.
  if (bytes.size() < 22 || bytes.substr(bytes.size() - 22, 4) != std::string_view("PK\x05\x06", 4))
    fail("the archive does not end with its end record");
  ZipSource src{bytes};
  unzFile zip = openZipInMemory(src);
  if (!zip) fail("the archive does not open");
  std::vector<Unpacked> out;
  // An error while stepping ends this loop just as the end of the list does. An archive cut short
  // that way shows up later, when checkPackage compares the number of entries.
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[512];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      fail("an entry's record does not read");
    Unpacked e{name, {}};
    // This holds for every entry, pictures included, although their bytes may hardly shrink.
    if (info.compression_method != Z_DEFLATED) fail(e.name + " is not Deflate-compressed");
    if (info.dosDate != 0) fail(e.name + " carries a date");
    if (info.size_file_extra != 0 || info.size_file_comment != 0) fail(e.name + " carries extra fields");
    if (unzOpenCurrentFile(zip) != UNZ_OK) fail(e.name + " does not open");
    char buf[16384];
    int n;
    while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0) e.data.append(buf, static_cast<std::size_t>(n));
    // Zero means the end of the entry and a negative value an error. The entry must be read to its
    // end before it is closed, because minizip compares the CRC at closing only when all the data
    // has been read.
    if (n < 0) fail(e.name + " does not unpack");
    if (unzCloseCurrentFile(zip) != UNZ_OK) fail(e.name + " fails its CRC");
    if (e.data.size() != info.uncompressed_size) fail(e.name + " has another size than recorded");
    out.push_back(std::move(e));
  }
  unzClose(zip);
  return out;
}

// ---- Descriptions made straight from bytes.

std::string pick(FuzzedDataProvider& in, std::initializer_list<const char*> usual, std::size_t len) {
  // Half the choices give free text of at most len bytes, the rest one of the usual values. The
  // list must not be empty, or size() - 1 would wrap around.
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(len);
  std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, usual.size() - 1);
  return *(usual.begin() + k);
}

// Mixes plausible sizes, the whole 64-bit range with its extremes, and zero, so that arithmetic on
// widths and heights meets both ordinary and overflowing values.
int64_t number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: return in.ConsumeIntegralInRange<int64_t>(-5, 800);
    case 1: return in.ConsumeIntegral<int64_t>();
    default: return 0;
  }
}

DocRun makeRun(FuzzedDataProvider& in) {
  DocRun r;
  r.text = in.ConsumeRandomLengthString(120);
  // Cases 0 and 1 give well-formed data URLs around random bytes, so the Base64 decodes but the
  // content need not be a picture. Case 2 is free text, and 3 and 4 leave the run without a
  // picture of its own.
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: r.img = "data:image/png;base64," + base64Encode(in.ConsumeRandomLengthString(64)); break;
    case 1: r.img = "data:image/jpeg;base64," + base64Encode(in.ConsumeRandomLengthString(64)); break;
    case 2: r.img = in.ConsumeRandomLengthString(80); break;
    default: break;
  }
  r.w = number(in);
  r.h = number(in);
  r.b = in.ConsumeBool();
  r.color = pick(in, {"", "7A7A86", "c0ffee", "12345G"}, 8);
  r.size = number(in);
  // makeDoc stores at most two pictures, so -1, 2 and 3 always lie outside the list, and 0 and 1
  // do when it is short.
  r.pic = in.ConsumeIntegralInRange<int64_t>(-1, 3);
  return r;
}

std::vector<DocRun> makeRuns(FuzzedDataProvider& in, int most) {
  std::vector<DocRun> runs(in.ConsumeIntegralInRange<int>(0, most));
  for (auto& r : runs) r = makeRun(in);
  return runs;
}

// Fills every field whatever the block's type, so a paragraph may carry rows and a table may carry
// runs. All counts are small and may be zero, which brings in empty rows, cells and paragraphs.
Doc makeDoc(FuzzedDataProvider& in) {
  Doc doc;
  doc.pics.resize(in.ConsumeIntegralInRange<int>(0, 2));
  for (auto& p : doc.pics)
    p = in.ConsumeBool() ? "data:image/png;base64," + base64Encode(in.ConsumeRandomLengthString(64))
                         : in.ConsumeRandomLengthString(80);
  doc.title = in.ConsumeRandomLengthString(100);
  doc.credit = in.ConsumeRandomLengthString(100);
  doc.blocks.resize(in.ConsumeIntegralInRange<int>(0, 8));
  for (DocBlock& b : doc.blocks) {
    b.t = pick(in, {"p", "h1", "h2", "break", "table"}, 8);
    b.runs = makeRuns(in, 4);
    b.align = pick(in, {"", "center", "right"}, 8);
    b.rows.resize(in.ConsumeIntegralInRange<int>(0, 3));
    for (auto& row : b.rows) {
      // Each row draws its own length, so tables can be ragged.
      row.resize(in.ConsumeIntegralInRange<int>(0, 3));
      for (DocCell& cell : row) {
        cell.paras.resize(in.ConsumeIntegralInRange<int>(0, 2));
        for (auto& para : cell.paras) para = makeRuns(in, 2);
        cell.shade = pick(in, {"", "F1F1F4", "xyzxyz"}, 8);
        cell.align = pick(in, {"", "center", "end"}, 8);
      }
    }
    b.head = in.ConsumeBool();
    // Drawn apart from the rows: there may be fewer widths than columns, or more.
    b.widths.resize(in.ConsumeIntegralInRange<int>(0, 4));
    for (auto& w : b.widths) w = number(in);
    b.height = number(in);
    b.border = pick(in, {"", "dashed", "none", "solid"}, 8);
    b.rule = pick(in, {"", "0B1D49", "#0B1D49"}, 8);
    b.space = number(in);
    b.keep = in.ConsumeBool();
    b.center = in.ConsumeBool();
  }
  return doc;
}

// Builds the package, unpacks it again and compares the result with the pictures the build has
// left in docPics. A build that fails counts as an error here, however odd the description.
void checkPackage(const Doc& doc) {
  auto built = makeDocx(doc.title, doc.credit, doc.blocks, doc.pics);
  if (!built) fail("the package is not built: " + built.error());
  std::vector<docPic> pics;
  {
    // docPics is shared state, so it is copied under its lock, and only after makeDocx, as it must
    // describe the package just built.
    std::lock_guard lock(docxLock);
    pics = docPics;
  }
  std::vector<Unpacked> entries = unpack(*built);

  // The order matters: below, entry 2 is taken as the relationships, entry 3 as the body, and
  // entries from 7 on as pictures. Pictures are numbered from 1, so pics[0] with the extension png
  // is word/media/pic1.png.
  std::vector<std::string> names = {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                                    "word/document.xml", "word/styles.xml", "word/footer1.xml",
                                    "docProps/core.xml"};
  for (std::size_t i = 0; i < pics.size(); ++i)
    names.push_back("word/media/pic" + std::to_string(i + 1) + "." + pics[i].ext);
  // Comparing the counts first keeps every index below within entries.
  if (entries.size() != names.size()) fail("the package has " + std::to_string(entries.size()) + " entries");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (entries[i].name != names[i]) fail("entry " + std::to_string(i + 1) + " is " + entries[i].name);
    if (i >= 7) {
      if (entries[i].data != pics[i - 7].bytes) fail(names[i] + " is not the picture as decoded");
      continue;
    }
    std::string why = xml::check(entries[i].data);
    if (!why.empty()) fail(names[i] + " is not well-formed XML: " + why);
  }
  // Each stored picture is drawn at least once (a picture shown by its place, maybe more often)
  // and has its relationship; nothing drawn is missing from the package.
  std::size_t drawn = 0;
  for (std::size_t at = entries[3].data.find("r:embed=\"img"); at != std::string::npos;
       at = entries[3].data.find("r:embed=\"img", at + 1))
    ++drawn;
  if (drawn < pics.size()) fail("the body draws " + std::to_string(drawn) + " pictures of " + std::to_string(pics.size()));
  for (std::size_t i = 0; i < pics.size(); ++i) {
    // The closing quote belongs to the search, so that img1 is not found inside img10.
    std::string n = std::to_string(i + 1);
    if (entries[2].data.find("Id=\"img" + n + "\"") == std::string::npos) fail("a picture has no relationship");
    if (entries[3].data.find("r:embed=\"img" + n + "\"") == std::string::npos) fail("a stored picture is not drawn");
  }
  // With two pictures stored, this looks for img3 in the body.
  if (entries[3].data.find("r:embed=\"img" + std::to_string(pics.size() + 1) + "\"") != std::string::npos)
    fail("the body draws a picture the package does not hold");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  shown = text;
  // The zero byte only selects this way and is not part of the description, so the provider starts
  // one byte later.
  if (!text.empty() && text[0] == '\0') {
    FuzzedDataProvider in(bytes + 1, size - 1);
    checkPackage(makeDoc(in));
    return 0;
  }
  std::optional<DocxRequest> req = readDocxRequest(text);
  ref::Result r = ref::parse(text, {true});
  // A body the reader takes is one strict, valid UTF-8 JSON object.
  if (req && (!r.ok || r.top != 'o')) fail("a body that is not a valid JSON object is read");
  if (req) checkPackage(req->doc);
  return 0;
}
