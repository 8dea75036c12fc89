#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "common/result.h"
#include "server/frame.h"

ApiResult apiDocx(const Request& req);

// The document description the page posts. Lengths are points, column widths per cent of the
// table; every member keeps its default when the page left it out or sent null.
struct DocRun {
  std::string text;
  std::string img;  // a data URL; when not empty the run is a picture
  int64_t w = 0;
  int64_t h = 0;
  bool b = false;
  std::string color;
  int64_t size = 0;
  int64_t pic = 0;  // from 1: a picture of the document's pics, when img is empty
};

struct DocCell {
  std::vector<std::vector<DocRun>> paras;
  std::string shade;
  std::string align;
};

struct DocBlock {
  std::string t;
  std::vector<DocRun> runs;
  std::string align;
  std::vector<std::vector<DocCell>> rows;
  bool head = false;
  std::vector<int64_t> widths;
  int64_t height = 0;
  std::string border;
  std::string rule;
  int64_t space = 0;
  bool keep = false;
  bool center = false;
};

struct Doc {
  std::string title;
  std::string credit;
  std::vector<DocBlock> blocks;
  std::vector<std::string> pics;  // shown by runs through "pic", each stored once
};

struct DocxRequest {
  std::string name;
  Doc doc;
};

// Reads the first JSON value of a request body as {"name", "doc"}. Keys match without regard to
// letter case; a value of the wrong JSON type anywhere gives nothing.
std::optional<DocxRequest> readDocxRequest(std::string_view body);

// One picture of the document being written: its extension ("png" or "jpg") and its bytes.
struct docPic {
  std::string ext;
  std::string bytes;
};

// The pictures of the document being written, in body order; a picture's number is its position
// from 1. Process-wide, so only touched while docxLock is held.
extern std::vector<docPic> docPics;
extern std::mutex docxLock;

// The document's pictures that runs show by their place ("pic"), and the number each one got in
// docPics at its first showing (0 before). Drawings are counted apart from the pictures, since
// one stored picture can be shown many times and every drawing needs an id of its own.
extern std::vector<std::string_view> docRefPics;
extern std::vector<std::size_t> docRefNums;
extern std::size_t docDrawings;

// A run is a picture when it has a data URL, or names one of the document's pictures.
bool isPicture(const DocRun& run);

// The body markup writers. They are meant to run inside makeDocx, under docxLock.
std::string xmlText(std::string_view text);
std::string runXML(int64_t defaultSize, const DocRun& run);
std::string picXML(const DocRun& run);
std::string paraXMLKeep(const std::vector<DocRun>& runs, std::string_view style,
                        std::string_view align, int64_t defaultSize, int64_t spaceAfter, bool keep);
std::string tableXML(const DocBlock& block);
inline constexpr std::string_view pageBreakXML =
    "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>";

// A picture's data URL split into its extension and Base64 text, or nothing when it does not have
// the form data:image/(png|jpeg);base64,<one line of at least one character>.
struct PicURL {
  std::string_view ext;
  std::string_view base64;
};
std::optional<PicURL> splitPicURL(std::string_view url);

// The relationship lines of the pictures in docPics, one per line.
std::string picRels();

// The whole package in memory, or the archive writer's failure.
struct DocxBytes {
  std::string bytes;
  Failure error;
};
DocxBytes makeDocx(std::string_view title, std::string_view credit,
                   const std::vector<DocBlock>& blocks, const std::vector<std::string>& pics = {});

// A ZIP archive of the entries in their order, each Deflate-compressed without date, time or extra
// fields.
struct ZipEntry {
  std::string name;
  std::string_view data;
};
DocxBytes zipArchive(const std::vector<ZipEntry>& entries);

// The maker named after the product as the creator in every package's core properties.
inline constexpr std::string_view docxMaker = "Quorvell";
inline constexpr std::string_view docxFailed = "שמירת קובץ ה-Word לא הצליחה";
