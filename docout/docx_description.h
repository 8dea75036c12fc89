#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  std::string align;  // "center", or "end": the left of a right-to-left line
};

struct DocBlock {
  std::string t;
  std::vector<DocRun> runs;
  std::string align;
  std::vector<std::vector<DocCell>> rows;
  bool head = false;
  std::vector<int64_t> widths;
  int64_t height = 0;
  std::string border;  // "dashed", "none", or single lines
  std::string rule;    // six hex digits: a thick line of that colour under the table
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
