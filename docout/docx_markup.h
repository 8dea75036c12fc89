#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docout/docx_description.h"

// One picture of the document being written: its extension ("png" or "jpg") and its bytes.
struct docPic {
  std::string ext;
  std::string bytes;
};

// The pictures of the document being written, in body order; a picture's number is its position
// from 1. Process-wide, so only touched while docxLock is held: makeDocx holds it throughout.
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
