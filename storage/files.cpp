/*
 * Path, folder and file helpers over the POSIX calls. Functions that make or fill something return
 * a failure text built by systemFailure, while the reading ones just come back empty. Because any
 * later system call may overwrite errno, it is saved before cleaning up or probing further.
 */
#include "storage/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>


// For step "mkdir", path "/a" and ENOTDIR the text is "mkdir /a: Not a directory".
std::string systemFailure(std::string_view step, std::string_view path, int err) {
  std::string text(step);
  text += ' ';
  text += path;
  text += ": ";
  text += std::generic_category().message(err);
  return text;
}

// An absolute name replaces the folder: "/a" with "b" gives "/a/b", but "/a" with "/b" gives "/b".
std::string joinPath(std::string_view folder, std::string_view name) {
  return (std::filesystem::path(folder) / std::filesystem::path(name)).string();
}

namespace {

// A new folder entry survives a power cut only once its parent is flushed too.
void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Works from the top down: "a/b" makes "a" and flushes ".", then makes "a/b" and flushes "a".
// Folders that were already there are passed over without a flush.
Failure makeFolders(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  std::filesystem::path whole(folder);
  std::filesystem::path part;
  for (const auto& element : whole) {
    part /= element;
    const std::string now = part.string();
    // The root needs no making, and a trailing slash yields an empty last element.
    if (element == "/" || element.empty()) continue;
    if (::mkdir(now.c_str(), 0755) == 0) {
      std::string parent = part.parent_path().string();
      syncFolder(parent.empty() ? "." : parent);
      continue;
    }
    int err = errno;
    // An existing folder may still refuse mkdir (read-only or foreign parents): it is there.
    struct stat st {};
    if (::stat(now.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      // Something other than a folder holds the name, which says more than mkdir's own "File
      // exists".
      err = ENOTDIR;
    }
    return systemFailure("mkdir", now, err);
  }
  return std::nullopt;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer before the check for a
  // regular file could refuse it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  // The size is only a hint for the allocation; the loop reads until the end, even if the file has
  // grown since.
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

// A folder that cannot be opened gives the same empty list as an empty one. Names are sorted by
// their bytes.
std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A write may take only part: if 6 of 10 bytes go out, the next round starts at the seventh with 4
// left. Returns 0 or the errno.
int writeAll(int fd, std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t put = ::write(fd, at, left);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    at += put;
    left -= static_cast<std::size_t>(put);
  }
  return 0;
}

// The file must already exist, as there is no O_CREAT, and a symbolic link in its place is
// refused. Each failure also tries to remove the path, so that no half-written file stays behind.
Failure fillReserved(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    ::unlink(path.c_str());
    return systemFailure("open", path, err);
  }
  if (int err = writeAll(fd, bytes)) {
    ::close(fd);
    ::unlink(path.c_str());
    return systemFailure("write", path, err);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    return systemFailure("close", path, err);
  }
  return std::nullopt;
}
