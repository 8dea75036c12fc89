#pragma once
#include <string>
#include <string_view>

#include "common/result.h"

// Writes through path + ".tmp", flushed to disk, renamed over the path, then the folder flushed:
// the file holds its old content or the whole new one, even after a power cut.
Failure writeFileSafe(const std::string& path, std::string_view bytes);

// The same with the rename step given, so a test can make exactly that step fail.
using RenameStep = Failure (*)(const std::string& from, const std::string& to);
Failure writeFileSafe(const std::string& path, std::string_view bytes, RenameStep renameStep);
