#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

// The file operations of the program. Paths are UTF-8 text here and everywhere else; only the
// files of each system turn them into what its calls take. Every failure reads
// "<step> <path>: <the system's text>".

// A path element appended to a folder; an absolute name stands for itself.
std::string joinPath(std::string_view folder, std::string_view name);

// The folder that holds the path: "." for a bare name, the root for an entry of the root.
std::string parentFolder(std::string_view path);

// The whole content of a regular file.
Result<std::string> readFile(const std::string& path);

// The entry names of a folder in ascending byte order; a missing or unreadable folder has none.
std::vector<std::string> folderNames(const std::string& folder);

// What a path names, a link not followed.
struct FileStatus {
  enum Kind { Missing, File, Folder, Other } kind = Missing;
  std::uint64_t size = 0;
};
Result<FileStatus> fileStatus(const std::string& path);

// Who may read what the program makes: the user's own data is the user's alone (rwx------ and
// rw-------), exports are documents like any other (rwxr-xr-x and rw-r--r--).
enum class Reach { Everyone, OwnerOnly };

// Creates the folder and every missing parent; folders already there are fine. An owner-only
// folder that exists already is made the owner's alone as well.
Failure makeFolders(const std::string& folder, Reach reach = Reach::Everyone);

// Makes bytes the whole content of a new file at path, flushed to the disk before it is closed.
// Whatever stood under that name is removed first, a link as well: it is never followed.
Failure writeFlushed(const std::string& path, std::string_view bytes, Reach reach = Reach::Everyone);

// Creates path, empty (rw-r--r--), only when no entry of that name exists; false when one does.
Result<bool> createNew(const std::string& path);

// Gives an existing file a second name, a hard link to the very same bytes, only when no entry of
// that name exists; false when one does. Fails where the file system keeps no links.
Result<bool> linkNew(const std::string& existing, const std::string& name);

// Renames from to to only when no entry of that name exists; false when one does.
Result<bool> renameNew(const std::string& from, const std::string& to);

// Makes bytes the whole content of a file that exists already, never through a link.
Failure fillExisting(const std::string& path, std::string_view bytes);

// Renames from to to, replacing the file there in one step.
Failure renameReplacing(const std::string& from, const std::string& to);

// Removes a file; one that is missing already is no failure.
Failure removeFile(const std::string& path);

// Flushes the entries of a folder to the disk: a new or renamed name survives a power cut only then.
Failure flushFolder(const std::string& folder);
