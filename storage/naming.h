#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "host/files.h"

// A title made into a safe base name; the fallback when nothing is left of it.
std::string safeName(std::string_view title, std::string_view fallback);

// How a name in the output folder is taken: true once it is the caller's, false when an entry of
// that name exists already.
using Claim = std::function<Result<bool>(const std::string& path)>;

// The first free name in the folder: base + ext, else "base (N)ext" from 2 on, each taken by claim
// (by default created empty, rw-r--r--, exclusively), so two exports never pick the same file.
// Stops with an error after a generous bound, or at a failure other than "exists".
Result<std::string> freePath(const std::string& folder, std::string_view base, std::string_view ext,
                             const Claim& claim = createNew);

// Exports are written whole under a temporary name in the output folder and only then published
// under their own name, so a name there only ever holds a complete file. This gives a fresh
// temporary path with the extension, after removing the temporaries of runs that were killed.
Result<std::string> exportTemporary(std::string_view ext);

// Publishes a whole temporary file under the first free name of the title (safeName, the product
// name as fallback) and the extension, never replacing a file; the temporary is gone afterwards.
Result<std::string> publishExport(const std::string& temporary, std::string_view title, std::string_view ext);

// A new export of the bytes, written and flushed under a temporary name, then published. Gives the
// file's path.
Result<std::string> writeExport(std::string_view title, std::string_view ext, std::string_view bytes);
