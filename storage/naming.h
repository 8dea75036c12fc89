#pragma once
#include <string>
#include <string_view>

#include "common/result.h"

// A title made into a safe base name; the fallback when nothing is left of it.
std::string safeName(std::string_view title, std::string_view fallback);

// The first free name in the folder: base + ext, else "base (N)ext" from 2 on. The name is reserved
// by creating it exclusively (empty, rw-r--r--), so two exports never pick the same file; a caller
// that then fails to fill it removes it again. Stops with an error after a generous bound, or at a
// status error other than "exists".
Result<std::string> freePath(const std::string& folder, std::string_view base, std::string_view ext);

// The usual export path: freePath of outputDir, safeName of the title with the product name as
// fallback, and the extension.
Result<std::string> exportPath(std::string_view title, std::string_view ext);

// A new export: the bytes in a file of exportPath, removed again when it cannot be filled. Gives
// the file's path.
Result<std::string> writeExport(std::string_view title, std::string_view ext, std::string_view bytes);
