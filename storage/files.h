#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "common/result.h"

// Small file operations shared by storage and the data endpoints. All of them report errors as
// values in the form "<step> <path>: <system text>".

// A path element appended to a folder.
std::string joinPath(std::string_view folder, std::string_view name);

// Creates the folder and every missing parent (rwxr-xr-x).
Failure makeFolders(const std::string& folder);

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// The entry names of a folder in ascending byte order; a missing or unreadable folder has none.
std::vector<std::string> folderNames(const std::string& folder);

// Writes all the bytes to an open descriptor; gives 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

// Fills a file that freePath reserved, in one plain write. On failure the file is removed again, so
// no empty export is left behind.
Failure fillReserved(const std::string& path, std::string_view bytes);

// "<step> <path>: <text of errno>", for the failures above.
std::string systemFailure(std::string_view step, std::string_view path, int err);
