#include "storage/backups.h"

#include <string>
#include <vector>

#include "host/clock.h"
#include "host/files.h"
#include "storage/locations.h"
#include "storage/safe_write.h"

void trimBackups() {
  const std::string folder = backupDir();
  std::vector<std::string> names;
  // Only the prefix counts, so an odd entry such as data-old takes its place in the 40 and, sorting
  // after every date, outlives the dated backups.
  for (auto& name : folderNames(folder)) {
    if (name.size() >= 5 && name.compare(0, 5, "data-") == 0) names.push_back(std::move(name));
  }
  for (std::size_t i = 0; names.size() - i > backupsKept; ++i) {
    (void)removeFile(joinPath(folder, names[i]));
  }
}

void dailyBackup(std::string_view bytes) {
  const std::string path = joinPath(backupDir(), "data-" + localDateKey() + ".json");
  auto status = fileStatus(path);
  if (!status || status->kind != FileStatus::Missing) return;
  (void)writeFileSafe(path, bytes);
  trimBackups();
}
