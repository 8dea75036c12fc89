#include "storage/safe_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "storage/files.h"

std::mutex dataLock;
std::mutex draftLock;

Failure writeFileSafe(const std::string& path, std::string_view bytes) {
  return writeFileSafe(path, bytes, &std::rename);
}

Failure writeFileSafe(const std::string& path, std::string_view bytes, RenameStep renameStep) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  if (auto failed = makeFolders(folder)) return failed;

  const std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return systemFailure("open", temp, errno);
  if (int err = writeAll(fd, bytes)) {
    ::close(fd);
    return systemFailure("write", temp, err);
  }
  // Without this flush many file systems can commit the rename before the data after a power
  // cut, leaving an empty or partial file under the real name.
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return systemFailure("sync", temp, err);
  }
  if (::close(fd) != 0) return systemFailure("close", temp, errno);
  if (renameStep(temp.c_str(), path.c_str()) != 0) {
    return systemFailure("rename", temp + " " + path, errno);
  }
  // Makes the rename itself durable. A failure here is not the caller's: the new content is
  // already complete under its name, and at worst a power cut brings back the whole old one.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}
