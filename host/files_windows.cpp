// The file operations on Windows, through the wide calls: a path is UTF-8 text everywhere else and
// becomes UTF-16 only here. Every handle is a plain byte stream, never a text-mode one.
#include "host/files.h"

#include <windows.h>

#include <algorithm>

#include "host/system_windows.h"

namespace {

std::string osFailure(std::string_view step, std::string_view path, DWORD code) {
  std::string text(step);
  text += ' ';
  text += path;
  text += ": ";
  text += systemText(code);
  return text;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The length of the root at the front of a path: "C:\" (3), "C:" (2), "\\server\share\" (to the
// end of the share), "\" (1), or 0 for a relative path.
std::size_t rootLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    std::size_t server = path.find_first_of("\\/", 2);
    if (server == std::string_view::npos) return path.size();
    std::size_t share = path.find_first_of("\\/", server + 1);
    return share == std::string_view::npos ? path.size() : share + 1;
  }
  return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

bool isAbsolute(std::string_view path) {
  return (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) || (!path.empty() && isSeparator(path[0]));
}

// Whether the last element of a path is one of the names Windows keeps for its devices (CON, NUL,
// COM1 and the like), whatever extension follows: writing there writes to the device, not a file.
bool isDeviceName(std::string_view path) {
  std::size_t slash = path.find_last_of("\\/:");
  std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string upper;
  for (char c : name) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" || upper == "CONOUT$")
    return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' && upper[3] <= '9';
}

// The UTF-16 name of a path. A zero inside it would cut it short and name another file, and a
// device name is no file: such a path becomes a name that every call refuses as invalid.
std::wstring wide(std::string_view path) {
  return path.find('\0') == std::string_view::npos && !isDeviceName(path) ? widen(path) : L"<";
}

bool missingCode(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (ok()) CloseHandle(h);
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
  // Closes now, so that a failure of the close can be reported.
  bool close() {
    HANDLE was = h;
    h = INVALID_HANDLE_VALUE;
    return CloseHandle(was) != 0;
  }
};

// Writes all the bytes to an open handle; gives 0, or the error of the write that failed.
DWORD writeAll(HANDLE h, std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, at, chunk, &put, nullptr)) return GetLastError();
    at += put;
    left -= put;
  }
  return 0;
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::string joinPath(std::string_view folder, std::string_view name) {
  if (folder.empty() || isAbsolute(name)) return std::string(name);
  std::string out(folder);
  if (!isSeparator(out.back()) && !(out.size() == 2 && out[1] == ':')) out += '\\';
  out += name;
  return out;
}

std::string parentFolder(std::string_view path) {
  std::size_t root = rootLength(path);
  std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string_view::npos || slash < root) return root ? std::string(path.substr(0, root)) : ".";
  return std::string(path.substr(0, slash));
}

// The user's folders under the profile are the user's alone already: what is made in them inherits
// that, so the owner-only reach needs nothing more here.
Failure makeFolders(const std::string& folder, Reach) {
  if (folder.empty()) return std::nullopt;
  // The root (a drive or a share) is never made; each element after it is, in turn.
  std::size_t at = rootLength(folder);
  while (at < folder.size()) {
    std::size_t end = folder.find_first_of("\\/", at);
    if (end == std::string::npos) end = folder.size();
    if (end > at) {
      const std::string now = folder.substr(0, end);
      if (!CreateDirectoryW(wide(now).c_str(), nullptr)) {
        DWORD code = GetLastError();
        // An existing folder may still refuse (a protected parent such as C:\Users): it is there.
        DWORD attributes = GetFileAttributesW(wide(now).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return osFailure("mkdir", now, code);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return osFailure("mkdir", now, ERROR_DIRECTORY);
      }
    }
    at = end + 1;
  }
  return std::nullopt;
}

Result<std::string> readFile(const std::string& path) {
  Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return Fault{osFailure("open", path, GetLastError())};
  if (GetFileType(file.h) != FILE_TYPE_DISK) return Fault{osFailure("read", path, ERROR_INVALID_FUNCTION)};
  LARGE_INTEGER size{};
  std::string content;
  if (GetFileSizeEx(file.h, &size)) content.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.h, buffer, sizeof buffer, &got, nullptr)) return Fault{osFailure("read", path, GetLastError())};
    if (got == 0) break;
    content.append(buffer, got);
  }
  return content;
}

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileExW(wide(joinPath(folder, "*")).c_str(), FindExInfoBasic, &entry,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring_view name(entry.cFileName);
    if (name == L"." || name == L"..") continue;
    names.push_back(narrow(name));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

Result<FileStatus> fileStatus(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FileStatus out;
  // A device's name is taken, though by no file: a free name is looked for past it.
  if (isDeviceName(path)) {
    out.kind = FileStatus::Other;
    return out;
  }
  if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
    DWORD code = GetLastError();
    if (missingCode(code)) return out;
    return Fault{osFailure("status", path, code)};
  }
  // A link or junction is reported as what it is, not as what it points to.
  out.kind = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? FileStatus::Other
             : data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY   ? FileStatus::Folder
                                                                  : FileStatus::File;
  out.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return out;
}

Failure writeFlushed(const std::string& path, std::string_view bytes, Reach) {
  // A link under the name is removed, not followed; a new file is made in its place.
  if (!DeleteFileW(wide(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    return osFailure("remove", path, GetLastError());
  Handle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return osFailure("open", path, GetLastError());
  if (DWORD code = writeAll(file.h, bytes)) return osFailure("write", path, code);
  if (!FlushFileBuffers(file.h)) return osFailure("sync", path, GetLastError());
  if (!file.close()) return osFailure("close", path, GetLastError());
  return std::nullopt;
}

// What a call that makes a new name came to, read from the system's last error right after it: true
// when the name was made, false when it is taken, else the failure.
static Result<bool> madeOrTaken(bool made, std::string_view step, std::string_view path) {
  if (made) return true;
  DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
  return Fault{osFailure(step, path, code)};
}

Result<bool> createNew(const std::string& path) {
  if (isDeviceName(path)) return false;  // taken, by a device
  Handle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  return madeOrTaken(file.ok(), "create", path);
}

Result<bool> linkNew(const std::string& existing, const std::string& name) {
  if (isDeviceName(name)) return false;  // taken, by a device
  return madeOrTaken(CreateHardLinkW(wide(name).c_str(), wide(existing).c_str(), nullptr), "link", name);
}

Result<bool> renameNew(const std::string& from, const std::string& to) {
  if (isDeviceName(to)) return false;  // taken, by a device
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
  return madeOrTaken(MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH), "rename", from + " " + to);
}

Failure fillExisting(const std::string& path, std::string_view bytes) {
  // Opened as the entry itself: a link put in its place is refused rather than followed.
  Handle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.ok()) return osFailure("open", path, GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.h, &info)) return osFailure("open", path, GetLastError());
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return osFailure("open", path, ERROR_CANT_ACCESS_FILE);
  if (!SetEndOfFile(file.h)) return osFailure("write", path, GetLastError());
  if (DWORD code = writeAll(file.h, bytes)) return osFailure("write", path, code);
  if (!file.close()) return osFailure("close", path, GetLastError());
  return std::nullopt;
}

Failure renameReplacing(const std::string& from, const std::string& to) {
  const std::wstring source = wide(from), target = wide(to);
  // A virus scanner or an indexer that has just opened the new or the old file holds it for a
  // moment: the rename is tried again for about a second before it counts as failed.
  DWORD code = 0;
  for (int tries = 0; tries < 20; tries++) {
    if (tries > 0) Sleep(50);
    // Write-through: the call returns once the new name is on the disk.
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return std::nullopt;
    code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED && code != ERROR_LOCK_VIOLATION) break;
  }
  return osFailure("rename", from + " " + to, code);
}

Failure removeFile(const std::string& path) {
  if (!DeleteFileW(wide(path).c_str())) {
    DWORD code = GetLastError();
    if (!missingCode(code)) return osFailure("remove", path, code);
  }
  return std::nullopt;
}

// Windows writes a folder's entries through with the rename (MOVEFILE_WRITE_THROUGH) and has no
// call that flushes a folder on its own.
Failure flushFolder(const std::string&) { return std::nullopt; }
