#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "storage/files.h"
#include "storage/folders.h"
#include "storage/safe_write.h"

std::string localDateKey() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

void trimBackups() {
  const std::string folder = backupDir();
  std::vector<std::string> names;
  // Only the prefix counts, so an odd entry such as data-old takes its place in the 40 and, sorting
  // after every date, outlives the dated backups.
  for (auto& name : folderNames(folder)) {
    if (name.size() >= 5 && name.compare(0, 5, "data-") == 0) names.push_back(std::move(name));
  }
  for (std::size_t i = 0; names.size() - i > backupsKept; ++i) {
    ::unlink(joinPath(folder, names[i]).c_str());
  }
}

void dailyBackup(std::string_view bytes) {
  const std::string path = joinPath(backupDir(), "data-" + localDateKey() + ".json");
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return;
  (void)writeFileSafe(path, bytes);
  trimBackups();
}
