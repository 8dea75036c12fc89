// The file operations on Linux, where a path's UTF-8 bytes are the name the calls take.
#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/calls_linux.h"

// An empty folder adds no slash, so a relative name stays relative: "" and "a" give "a", not "/a".
// A folder that ends in a slash, the root included, gets no second one.
std::string joinPath(std::string_view folder, std::string_view name) {
  if (folder.empty() || name.starts_with('/')) return std::string(name);
  std::string out(folder);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

// Purely textual: "/a/b" gives "/a", and a trailing slash counts as a separator, so "/a/b/" gives
// "/a/b".
std::string parentFolder(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Walks down the path and tries mkdir on each prefix: "/a/b" tries "/a", then "/a/b". Trying first
// and looking afterwards means a folder made by another process in between is accepted. The
// process's umask may narrow the mode further.
Failure makeFolders(const std::string& folder, Reach reach) {
  if (folder.empty()) return std::nullopt;
  const mode_t mode = reach == Reach::OwnerOnly ? 0700 : 0755;
  std::filesystem::path whole(folder);
  std::filesystem::path part;
  for (const auto& element : whole) {
    part /= element;
    const std::string now = part.string();
    // The root is never made, and a path ending in a slash yields an empty last element.
    if (element == "/" || element.empty()) continue;
    if (::mkdir(now.c_str(), mode) == 0) {
      (void)flushFolder(parentFolder(now));
      continue;
    }
    // Saved before stat can overwrite it, so the report gives mkdir's own reason.
    int err = errno;
    // An existing folder may still refuse mkdir (read-only or foreign parents): it is there.
    struct stat st {};
    // stat follows links, so a link to a folder serves as a folder here.
    if (::stat(now.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      err = ENOTDIR;
    }
    return osFailure("mkdir", now, err);
  }
  // Copies of the program before this one made the folder readable by every account.
  struct stat st {};
  // Only the last folder is tightened, not its parents, and only when this account owns it: 0755
  // has bits in 077 and becomes 0700.
  if (reach == Reach::OwnerOnly && ::stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) &&
      st.st_uid == ::geteuid())
    ::chmod(folder.c_str(), st.st_mode & 0700);
  return std::nullopt;
}

Result<std::string> readFile(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the check
  // below can refuse it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fault{osFailure("open", path, errno)};
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (err) {
    ::close(fd);
    return Fault{osFailure("read", path, err)};
  }
  std::string content;
  // The size is only a hint for the allocation. The loop reads until the end, so a file that grows
  // or reports size 0 is still read whole.
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      err = errno;
      ::close(fd);
      return Fault{osFailure("read", path, err)};
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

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
  // readdir gives no fixed order, so the byte order that the header promises comes from this sort.
  std::sort(names.begin(), names.end());
  return names;
}

Result<FileStatus> fileStatus(const std::string& path) {
  struct stat st {};
  FileStatus out;
  if (::lstat(path.c_str(), &st) != 0) {
    // ENOTDIR means an earlier element of the path is not a folder, so nothing can exist under it:
    // that is Missing, not a failure.
    if (errno == ENOENT || errno == ENOTDIR) return out;
    return Fault{osFailure("status", path, errno)};
  }
  out.kind = S_ISREG(st.st_mode) ? FileStatus::File : S_ISDIR(st.st_mode) ? FileStatus::Folder : FileStatus::Other;
  out.size = static_cast<std::uint64_t>(st.st_size);
  return out;
}

// The old content is gone before the first new byte is written. To keep it until the new file is
// complete, write under another name and then call renameReplacing. The fsync covers the file's
// content; its name in the folder needs flushFolder.
Failure writeFlushed(const std::string& path, std::string_view bytes, Reach reach) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return osFailure("remove", path, errno);
  // Exclusive creation never follows a link, so one planted under the name in between fails here.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  reach == Reach::OwnerOnly ? 0600 : 0644);
  if (fd < 0) return osFailure("open", path, errno);
  if (int err = writeAll(fd, bytes)) {
    ::close(fd);
    return osFailure("write", path, err);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return osFailure("sync", path, err);
  }
  // Some file systems report a write error only at close, so its result counts too.
  if (::close(fd) != 0) return osFailure("close", path, errno);
  return std::nullopt;
}

Result<bool> createNew(const std::string& path) {
  // O_EXCL makes the check and the creation one step, so of two processes racing for a name only
  // one gets true.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  return Fault{osFailure("create", path, errno)};
}

Result<bool> linkNew(const std::string& existing, const std::string& name) {
  if (::link(existing.c_str(), name.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  return Fault{osFailure("link", name, errno)};
}

Result<bool> renameNew(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step. A file system that doesn't support the flag gives a
  // Fault, not false.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  return Fault{osFailure("rename", from + " " + to, errno)};
}

Failure fillExisting(const std::string& path, std::string_view bytes) {
  // There is no O_CREAT, so a missing file is a failure, and O_NOFOLLOW refuses a link as the last
  // element. The file is emptied on opening, so a failed write leaves it short.
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return osFailure("open", path, errno);
  if (int err = writeAll(fd, bytes)) {
    ::close(fd);
    return osFailure("write", path, err);
  }
  if (::close(fd) != 0) return osFailure("close", path, errno);
  return std::nullopt;
}

Failure renameReplacing(const std::string& from, const std::string& to) {
  // Both names must be on the same file system. If they are already hard links to one file, as
  // linkNew makes them, rename succeeds without doing anything and both names stay.
  if (std::rename(from.c_str(), to.c_str()) != 0) return osFailure("rename", from + " " + to, errno);
  return std::nullopt;
}

Failure removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return osFailure("remove", path, errno);
  return std::nullopt;
}

Failure flushFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return osFailure("open", folder, errno);
  // The error is kept before close can change errno.
  int failed = ::fsync(fd) != 0 ? errno : 0;
  ::close(fd);
  if (failed) return osFailure("sync", folder, failed);
  return std::nullopt;
}
