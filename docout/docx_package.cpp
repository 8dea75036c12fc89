/*
 * Assembles a complete .docx file in memory. makeDocx renders the blocks with the markup writers,
 * adds the fixed parts, the footer, the relationships and the properties, and zipArchive packs
 * them through minizip into a string. The body has to be rendered first, since that is what fills
 * docPics, from which the picture relationships and media entries are made. The parts refer to
 * each other by relationship ids and paths spelled out in several places, so a renamed id or entry
 * must change everywhere. The picture lists are process-wide, and makeDocx holds docxLock from
 * start to end.
 */
#include "docout/docx_package.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "docout/docx_markup.h"
#include "host/settings.h"

namespace {

constexpr std::string_view xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view nsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view nsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view nsWp =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view relImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Each part in the archive needs a type, by extension or by its own name. png and jpg are the
// extensions splitPicURL gives out, so a new picture format needs a line here too.
constexpr std::string_view contentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>\n"
    "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>\n"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
    "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>\n"
    "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>\n"
    "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>\n"
    "</Types>";

constexpr std::string_view packageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>\n"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>\n"
    "</Relationships>";

// Left open: makeDocx appends the picture relationships and the closing tag. Targets are relative
// to word/, while those in packageRels start from the root of the archive.
constexpr std::string_view documentRelsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Id=\"rStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>\n"
    "<Relationship Id=\"rFoot\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer1.xml\"/>\n";

// Closes the body and document elements that makeDocx opens. The page is A4 in twentieths of a
// point; the side margins leave 11906 - 2 * 850 = 10206 for text, just enough for the 10200 of a
// table, so wider margins call for a narrower tableWidth.
constexpr std::string_view sectionTail =
    "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFoot\"/>"
    "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\" w:header=\"400\" "
    "w:footer=\"400\" w:gutter=\"0\"/><w:bidi/></w:sectPr></w:body></w:document>";

// bodyXML names Heading1 and Heading2 by these ids. Their sizes, 44 and 30 half points, equal the
// 22 and 15 points it passes as run defaults; since each text run states its own size, changing
// only the style would not alter the headings' text.
constexpr std::string_view styles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
    "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"he-IL\" w:bidi=\"he-IL\"/></w:rPr>"
    "</w:rPrDefault><w:pPrDefault><w:pPr><w:bidi/><w:spacing w:after=\"120\" w:line=\"276\" "
    "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>\n"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
    "<w:pPr><w:bidi/></w:pPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:bidi/>"
    "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=\"44\"/><w:szCs w:val=\"44\"/>"
    "</w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:bidi/>"
    "<w:spacing w:before=\"200\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/><w:bCs/>"
    "<w:sz w:val=\"30\"/><w:szCs w:val=\"30\"/></w:rPr></w:style>\n"
    "</w:styles>";

constexpr std::string_view coreHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<cp:coreProperties "
    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";

// The current time in the form core properties require, such as 2001-02-03T04:05:06Z. system_clock
// counts in UTC, so no zone conversion is needed; what is left after taking off the whole days is
// the time of day.
std::string utcNow() {
  using namespace std::chrono;
  auto now = floor<seconds>(system_clock::now());
  auto day = floor<days>(now);
  year_month_day date{day};
  hh_mm_ss time{now - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return buf;
}

// Blocks are written in order, and one of an unknown kind adds nothing. Headings ignore the
// block's space and keep; their styles already carry keepNext.
std::string bodyXML(const std::vector<DocBlock>& blocks) {
  std::string body;
  for (const DocBlock& b : blocks) {
    if (b.t == "p") {
      // Space 0 is also the default for a member left out, so it means 6 points. A negative value
      // is clamped to 0 by the paragraph writer.
      body += paraXMLKeep(b.runs, "", b.align, 12, b.space == 0 ? 6 : b.space, b.keep);
    } else if (b.t == "h1") {
      body += paraXMLKeep(b.runs, "Heading1", b.align, 22, 8, false);
    } else if (b.t == "h2") {
      body += paraXMLKeep(b.runs, "Heading2", b.align, 15, 6, false);
    } else if (b.t == "break") {
      body += pageBreakXML;
    } else if (b.t == "table") {
      body += tableXML(b);
    }
  }
  return body;
}

// The archive is written into memory: minizip sees one seekable stream backed by a string.
struct MemSink {
  std::string data;
  // Never beyond the end of data: reads stop there, writes grow the string first, and sinkSeek
  // refuses to pass it. The subtractions below count on this.
  std::size_t pos = 0;
};

// The stream handle is the opaque pointer itself, the MemSink that lives in zipArchive; file name
// and mode play no part.
voidpf ZCALLBACK sinkOpen(voidpf opaque, const void*, int) { return opaque; }

// Gives fewer bytes than asked near the end, and 0 at the end.
uLong ZCALLBACK sinkRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<MemSink*>(stream);
  if (s->pos >= s->data.size()) return 0;
  uLong n = std::min<uLong>(size, s->data.size() - s->pos);
  std::memcpy(buf, s->data.data() + s->pos, n);
  s->pos += n;
  return n;
}

// Overwrites in place and grows the string only when the write passes its end: 12 bytes at
// position 14 of 100 leave the length at 100. This matters because minizip goes back to an entry's
// header to fill in the checksum and sizes once the entry is finished.
uLong ZCALLBACK sinkWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* s = static_cast<MemSink*>(stream);
  if (s->pos + size > s->data.size()) s->data.resize(s->pos + size);
  std::memcpy(s->data.data() + s->pos, buf, size);
  s->pos += size;
  return size;
}

ZPOS64_T ZCALLBACK sinkTell(voidpf, voidpf stream) { return static_cast<MemSink*>(stream)->pos; }

long ZCALLBACK sinkSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<MemSink*>(stream);
  ZPOS64_T base;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->data.size(); break;
    default: return -1;
  }
  // Compares with the room left instead of adding first, so a huge offset cannot wrap around. With
  // 100 bytes and a base of 40, offset 60 is accepted and 61 refused. Offsets are unsigned, so
  // moving backwards takes a seek from the start.
  if (offset > s->data.size() - base) return -1;
  s->pos = base + offset;
  return 0;
}

// Nothing to release: the sink belongs to zipArchive, which still needs its data after the close.
int ZCALLBACK sinkClose(voidpf, voidpf) { return 0; }
// No error state is kept; a failed seek shows in its own return value.
int ZCALLBACK sinkError(voidpf, voidpf) { return 0; }

}  // namespace

// Packs the entries in the given order. A failure at any step gives a Fault and discards what was
// written so far.
Result<std::string> zipArchive(const std::vector<ZipEntry>& entries) {
  MemSink sink;
  zlib_filefunc64_def io{};
  io.zopen64_file = sinkOpen;
  io.zread_file = sinkRead;
  io.zwrite_file = sinkWrite;
  io.ztell64_file = sinkTell;
  io.zseek64_file = sinkSeek;
  io.zclose_file = sinkClose;
  io.zerror_file = sinkError;
  // minizip keeps this pointer to a local variable, so each path that has opened the archive must
  // call zipClose before returning.
  io.opaque = &sink;

  // The name is only a label, as sinkOpen ignores it.
  zipFile zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &io);
  if (!zip) return Fault{"the archive could not be started"};
  for (const ZipEntry& e : entries) {
    // No file info: minizip then leaves the date and time fields at zero.
    int rc = zipOpenNewFileInZip64(zip, e.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0);
    if (rc == ZIP_OK && !e.data.empty()) {
      rc = zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
    }
    // An entry is closed on its own only after it was opened and written without error.
    int closed = rc == ZIP_OK ? zipCloseFileInZip(zip) : ZIP_OK;
    if (rc != ZIP_OK || closed != ZIP_OK) {
      // Called to release minizip's handle; its result does not matter, since a Fault is returned
      // anyway.
      zipClose(zip, nullptr);
      return Fault{"the archive entry " + e.name + " could not be written"};
    }
  }
  // Closing writes the central directory, so the string is a usable archive only after this
  // succeeds.
  if (zipClose(zip, nullptr) != ZIP_OK) return Fault{"the archive could not be closed"};
  // A member of a local is not moved implicitly; without std::move the whole archive would be
  // copied.
  return std::move(sink.data);
}

// Needs the finished body and docxLock. Picture 1 as a png gets the Id img1 and the target
// media/pic1.png, which must match both the r:embed in picXML and the entry name in makeDocx.
std::string picRels() {
  std::string out;
  for (std::size_t i = 0; i < docPics.size(); ++i) {
    std::string n = std::to_string(i + 1);
    out += "<Relationship Id=\"img" + n + "\" Type=\"";
    out += relImage;
    out += "\" Target=\"media/pic" + n + "." + docPics[i].ext + "\"/>\n";
  }
  return out;
}

// The only Fault comes from zipArchive: a picture that cannot be decoded is left out of the body
// and the document is still made. blocks and pics must stay unchanged during the call, since they
// are read in place.
Result<std::string> makeDocx(std::string_view title, std::string_view credit, const std::vector<DocBlock>& blocks,
                             const std::vector<std::string>& pics) {
  std::lock_guard lock(docxLock);
  // docPics keeps its contents after a call, so without this the next document would carry the
  // earlier one's pictures and number its own after them.
  docPics.clear();
  docRefPics.assign(pics.begin(), pics.end());
  // Same length as docRefPics, because picXML uses one index for both; 0 marks a picture not
  // stored yet.
  docRefNums.assign(pics.size(), 0);
  docDrawings = 0;

  std::string document;
  document += xmlHead;
  document += "<w:document xmlns:w=\"";
  document += nsW;
  document += "\" xmlns:r=\"";
  document += nsR;
  document += "\" xmlns:wp=\"";
  document += nsWp;
  document += "\"><w:body>";
  // Fills docPics as a side effect, so picRels and the media loop have to come after it.
  document += bodyXML(blocks);
  // The views point into the caller's list, which is only sure to live for this call.
  docRefPics.clear();
  docRefNums.clear();
  document += sectionTail;

  std::string footer;
  footer += xmlHead;
  // Only the w prefix is declared, which is enough for text. A picture in the footer would also
  // need the r and wp prefixes and a relationships part for the footer itself.
  footer += "<w:ftr xmlns:w=\"";
  footer += nsW;
  footer += "\">";
  DocRun line;
  // With img empty and pic 0 this is a text run, so the credit is escaped and its line feeds
  // become breaks.
  line.text = credit;
  line.color = "7A7A86";
  line.size = 9;
  footer += paraXMLKeep({line}, "", "center", 9, 0, false);
  footer += "</w:ftr>";

  // Taken once, so the created and modified times are identical.
  std::string when = utcNow();

  std::string rels(documentRelsHead);
  rels += picRels();
  rels += "</Relationships>";

  std::string creator(appTitle);
  creator += " · ";
  creator += docxMaker;
  std::string core(coreHead);
  // The creator is joined unescaped above and escaped here as a whole, once; escaping its pieces
  // as well would double the entities.
  core += "<dc:title>" + xmlText(title) + "</dc:title><dc:creator>" + xmlText(creator) +
          "</dc:creator>\n";
  core += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + when +
          "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when +
          "</dcterms:modified>\n";
  core += "</cp:coreProperties>";

  // These names must agree with the part names in contentTypes and the targets in the relationship
  // parts, or Word will not find the parts.
  std::vector<ZipEntry> entries = {
      {"[Content_Types].xml", contentTypes},
      {"_rels/.rels", packageRels},
      {"word/_rels/document.xml.rels", rels},
      {"word/document.xml", document},
      {"word/styles.xml", styles},
      {"word/footer1.xml", footer},
      {"docProps/core.xml", core},
  };
  // Numbered from 1 like the relationships, with the same extension, so each target has its entry.
  for (std::size_t i = 0; i < docPics.size(); ++i) {
    entries.push_back({"word/media/pic" + std::to_string(i + 1) + "." + docPics[i].ext, docPics[i].bytes});
  }
  return zipArchive(entries);
}
