/*
 * Turns the blocks and runs of a document description into WordprocessingML strings. tableXML
 * builds its cells with paraXMLKeep, which sends each run to picXML or to the text run writer, and
 * text is escaped by xmlText. Pictures also leave state behind: picXML appends decoded bytes to
 * docPics, notes their numbers in docRefNums and counts drawings in docDrawings. The reference
 * lists therefore have to be filled before any markup is written, and docPics is complete only
 * once the whole body has been.
 */
#include "docout/docx_markup.h"

#include <algorithm>

#include "common/base64.h"
#include "common/utf8.h"

std::vector<docPic> docPics;
std::mutex docxLock;
std::vector<std::string_view> docRefPics;
std::vector<std::size_t> docRefNums;
std::size_t docDrawings = 0;

namespace {

// Twentieths of a point, so one per cent is 102. tableXML also writes 10200 literally in w:tblW,
// so the two must change together.
constexpr int64_t tableWidth = 10200;
// 22 inches in twentieths of a point: the most Word takes for a spacing, a row height or a page
// width. The schema allows no negative measure here, and Word refuses a file with one.
constexpr int64_t mostTwips = 31680;

// Points as twentieths of a point, within what the schema and Word accept.
std::string twips(int64_t points) { return std::to_string(std::clamp<int64_t>(points, 0, mostTwips / 20) * 20); }
// U+FFFD in UTF-8, put in place of input that XML cannot carry.
constexpr std::string_view replacementChar = "\xEF\xBF\xBD";

// Sizes come from the page unbounded, so the product is taken exactly instead of overflowing.
std::string times(int64_t value, int64_t factor) {
  // 128 bits hold the product of any two 64-bit values.
  __int128 n = static_cast<__int128>(value) * factor;
  bool negative = n < 0;
  // Negating after the cast to unsigned is defined for every value, the lowest included.
  unsigned __int128 u = negative ? -static_cast<unsigned __int128>(n) : n;
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  // Digits come out lowest first, so the buffer fills from its end; testing after the step gives
  // "0" for zero.
  do {
    *--p = static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  } while (u != 0);
  if (negative) *--p = '-';
  return std::string(p, end);
}

// Colours that pass are written into attributes unescaped, so this test is what keeps quotes and
// markup out of them.
bool isHex6(std::string_view s) {
  return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Children of w:rPr follow the order the schema fixes: fonts, bold, colour, sizes, direction. A
// colour that is not six hex digits is left out, and the text takes the inherited one.
void appendTextRun(std::string& out, int64_t defaultSize, const DocRun& run) {
  out += "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";
  if (run.b) out += "<w:b/><w:bCs/>";
  if (isHex6(run.color)) {
    out += "<w:color w:val=\"";
    out += run.color;
    out += "\"/>";
  }
  // Word counts sizes in half points: 12 is written as 24. A size outside 1 to 96, such as the
  // default 0, gives way to defaultSize.
  std::string sz = times(run.size >= 1 && run.size <= 96 ? run.size : defaultSize, 2);
  out += "<w:sz w:val=\"" + sz + "\"/><w:szCs w:val=\"" + sz + "\"/><w:rtl/></w:rPr>";
  std::string_view rest = run.text;
  bool first = true;
  // Word does not break a line at a line feed inside w:t, so the text is split: "a\nb" becomes a,
  // w:br, b. Empty text still yields one empty w:t, and a trailing line feed a break and an empty
  // w:t.
  while (true) {
    std::size_t lf = rest.find('\n');
    if (!first) out += "<w:br/>";
    first = false;
    out += "<w:t xml:space=\"preserve\">";
    out += xmlText(rest.substr(0, lf));
    out += "</w:t>";
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  out += "</w:r>";
}

}  // namespace

// Escapes for element text and attribute values alike. Tab, line feed and carriage return become
// character references, because an XML parser would otherwise turn them into spaces in attributes
// or normalise the line ends.
std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&#34;"; break;
        case '\'': out += "&#39;"; break;
        case '\t': out += "&#x9;"; break;
        case '\n': out += "&#xA;"; break;
        case '\r': out += "&#xD;"; break;
        default:
          // XML 1.0 forbids the remaining control characters even as references.
          if (c < 0x20) {
            out += replacementChar;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    std::size_t n = utf8Length(text.substr(i));
    // Only one byte is dropped, so the scan picks up again at the next byte that starts a
    // character.
    if (n == 0) {
      out += replacementChar;
      ++i;
      continue;
    }
    // U+FFFE and U+FFFF are the only well-formed code points above the surrogates outside XML.
    if (n == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
      out += replacementChar;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

// The Base64 view points into the caller's text, which must outlive the result. The match is
// case-sensitive, and the Base64 itself is not checked until picXML decodes it.
std::optional<PicURL> splitPicURL(std::string_view url) {
  constexpr std::string_view lead = "data:image/";
  if (!url.starts_with(lead)) return std::nullopt;
  url.remove_prefix(lead.size());
  PicURL pic;
  if (url.starts_with("png;base64,")) {
    pic.ext = "png";
    url.remove_prefix(11);
  } else if (url.starts_with("jpeg;base64,")) {
    pic.ext = "jpg";
    url.remove_prefix(12);
  } else {
    return std::nullopt;
  }
  if (url.empty() || url.find('\n') != std::string_view::npos) return std::nullopt;
  pic.base64 = url;
  return pic;
}

// The answer depends on docRefPics being filled. With two pictures in the list, pic 3 is no
// picture and the run is written as text. Testing for at least 1 first keeps a negative number
// from becoming a huge unsigned one.
bool isPicture(const DocRun& run) {
  return !run.img.empty() || (run.pic >= 1 && static_cast<uint64_t>(run.pic) <= docRefPics.size());
}

// A run's own img wins over pic and is stored anew each time; a referenced picture is stored at
// its first showing and reused. Showing pic 2, 2, 1 stores the second picture as number 1 and the
// first as number 2, with drawing ids 1, 2 and 3. A malformed URL or undecodable data gives an
// empty string, so the run vanishes from the paragraph.
std::string picXML(const DocRun& run) {
  std::size_t* stored = nullptr;
  std::string_view img = run.img;
  if (img.empty()) {
    if (!isPicture(run)) return {};
    img = docRefPics[run.pic - 1];
    stored = &docRefNums[run.pic - 1];
  }
  auto url = splitPicURL(img);
  if (!url) return {};
  if (!stored || *stored == 0) {
    auto bytes = base64Decode(url->base64);
    if (!bytes || bytes->empty()) return {};
    docPics.push_back({std::string(url->ext), std::move(*bytes)});
    if (stored) *stored = docPics.size();
  }
  std::string n = std::to_string(stored ? *stored : docPics.size());
  // Counted after the last early return, so a dropped picture uses up no id.
  std::string id = std::to_string(++docDrawings);
  // Points. A height out of range takes the width, making a square: 200 by 800 becomes 200 by 200,
  // and 600 by 0 becomes 80 by 80.
  int64_t width = run.w >= 1 && run.w <= 500 ? run.w : 80;
  int64_t height = run.h >= 1 && run.h <= 700 ? run.h : width;
  // A point is 12700 English Metric Units, so 80 points give 1016000.
  std::string cx = times(width, 12700);
  std::string cy = times(height, 12700);
  std::string out;
  out.reserve(1100);
  out += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">";
  out += "<wp:extent cx=\"" + cx + "\" cy=\"" + cy + "\"/>";
  out += "<wp:docPr id=\"" + id + "\" name=\"Picture " + id + "\"/>";
  out += "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  out += "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:nvPicPr><pic:cNvPr id=\"" + id + "\" name=\"pic" + n + "." + std::string(url->ext) +
         "\"/><pic:cNvPicPr/></pic:nvPicPr>";
  // "img" and the number form the relationship Id that picRels writes for the same picture;
  // without a match Word cannot find the image.
  out += "<pic:blipFill><a:blip r:embed=\"img" + n +
         "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>";
  out += "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>";
  out += "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
  return out;
}

std::string runXML(int64_t defaultSize, const DocRun& run) {
  if (isPicture(run)) return picXML(run);
  std::string out;
  appendTextRun(out, defaultSize, run);
  return out;
}

// The style goes into the markup unescaped, so pass a style id and never request text. Alignments
// other than "center" and "end" add nothing. With no runs the result is still a valid empty
// paragraph, which tableXML relies on.
std::string paraXMLKeep(const std::vector<DocRun>& runs, std::string_view style,
                        std::string_view align, int64_t defaultSize, int64_t spaceAfter, bool keep) {
  std::string out = "<w:p><w:pPr>";
  if (!style.empty()) {
    out += "<w:pStyle w:val=\"";
    out += style;
    out += "\"/>";
  }
  if (keep) out += "<w:keepNext/>";
  out += "<w:bidi/><w:spacing w:before=\"0\" w:after=\"" + twips(spaceAfter) + "\"/>";
  if (align == "center") out += "<w:jc w:val=\"center\"/>";
  // In a right-to-left paragraph Word reads the sides logically: "right" is where the line ends.
  if (align == "end") out += "<w:jc w:val=\"right\"/>";
  out += "</w:pPr>";
  for (const DocRun& run : runs) {
    if (isPicture(run)) {
      out += picXML(run);
    } else {
      appendTextRun(out, defaultSize, run);
    }
  }
  out += "</w:p>";
  return out;
}

// The longest row sets the number of columns and shorter rows are filled up with empty cells. A
// table without any cell gives an empty string.
std::string tableXML(const DocBlock& block) {
  std::size_t columns = 0;
  for (const auto& row : block.rows) columns = std::max(columns, row.size());
  if (columns == 0) return {};

  std::vector<std::string> widths(columns);
  for (std::size_t i = 0; i < columns; ++i) {
    // Per cent to twentieths of a point: 25 becomes 2550, capped at 310 per cent or 31620. A
    // missing, zero or negative width gets an equal share, 3400 with three columns; the widths are
    // not scaled to add up to 100.
    if (i < block.widths.size() && block.widths[i] > 0) {
      widths[i] = std::to_string(std::min(block.widths[i], mostTwips / (tableWidth / 100)) * (tableWidth / 100));
    } else {
      widths[i] = std::to_string(tableWidth / static_cast<int64_t>(columns));
    }
  }
  // An unknown border value falls through to single lines.
  std::string_view line = block.border == "dashed" ? "dashed" : block.border == "none" ? "nil" : "single";
  std::string_view align = block.center ? "center" : "";

  std::string out = "<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=\"10200\" w:type=\"dxa\"/><w:tblBorders>";
  for (std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += "<w:";
    out += side;
    // Tested before the line kind, so the rule shows even when the border is "none".
    if (side == "bottom" && isHex6(block.rule)) {
      // The rule under a letterhead: as thick as the printed one (2.5 px, 15 eighths of a point).
      out += " w:val=\"single\" w:sz=\"15\" w:space=\"0\" w:color=\"" + block.rule + "\"/>";
    } else if (line == "nil") {
      out += " w:val=\"nil\"/>";
    } else {
      out += " w:val=\"";
      out += line;
      out += "\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>";
    }
  }
  out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"60\" w:type=\"dxa\"/>"
         "<w:left w:w=\"100\" w:type=\"dxa\"/><w:bottom w:w=\"60\" w:type=\"dxa\"/>"
         "<w:right w:w=\"100\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
  for (const auto& w : widths) out += "<w:gridCol w:w=\"" + w + "\"/>";
  out += "</w:tblGrid>";

  const std::vector<DocRun> noRuns;
  for (std::size_t j = 0; j < block.rows.size(); ++j) {
    const auto& row = block.rows[j];
    // The last row is not tied to what follows, so the table holds together without dragging the
    // next block along: of three rows, the first two keep.
    bool keep = block.keep && j + 1 < block.rows.size();
    out += "<w:tr><w:trPr><w:cantSplit/>";
    // Word repeats a header row at the top of each page the table reaches.
    if (j == 0 && block.head) out += "<w:tblHeader/>";
    if (block.height > 0) {
      out += "<w:trHeight w:val=\"" + twips(block.height) + "\" w:hRule=\"atLeast\"/>";
    }
    out += "</w:trPr>";
    for (std::size_t k = 0; k < columns; ++k) {
      const DocCell* cell = k < row.size() ? &row[k] : nullptr;
      out += "<w:tc><w:tcPr><w:tcW w:w=\"" + widths[k] + "\" w:type=\"dxa\"/>";
      if (cell && isHex6(cell->shade)) {
        out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + cell->shade + "\"/>";
      }
      if (block.center) out += "<w:vAlign w:val=\"center\"/>";
      out += "</w:tcPr>";
      // A cell's own alignment counts only when it is one of the two known values; otherwise the
      // table's applies.
      std::string_view cellAlign = cell && (cell->align == "center" || cell->align == "end") ? std::string_view(cell->align) : align;
      // A table cell must contain a paragraph, or Word reports the file as damaged.
      if (!cell || cell->paras.empty()) {
        out += paraXMLKeep(noRuns, "", cellAlign, 11, 2, keep);
      } else {
        for (const auto& para : cell->paras) out += paraXMLKeep(para, "", cellAlign, 11, 2, keep);
      }
      out += "</w:tc>";
    }
    out += "</w:tr>";
  }
  out += "</w:tbl>";
  // Word joins two tables that have no paragraph between them, so a small empty one follows each
  // table.
  out += paraXMLKeep(noRuns, "", "", 6, 4, false);
  return out;
}
