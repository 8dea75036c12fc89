#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "docout/docx_description.h"

// The relationship lines of the pictures in docPics, one per line.
std::string picRels();

// The whole package in memory, or the archive writer's failure.
Result<std::string> makeDocx(std::string_view title, std::string_view credit, const std::vector<DocBlock>& blocks,
                             const std::vector<std::string>& pics = {});

// A ZIP archive of the entries in their order, each Deflate-compressed without date, time or extra
// fields.
struct ZipEntry {
  std::string name;
  std::string_view data;
};
Result<std::string> zipArchive(const std::vector<ZipEntry>& entries);

// The maker named after the product as the creator in every package's core properties.
inline constexpr std::string_view docxMaker = "Quorvell";
