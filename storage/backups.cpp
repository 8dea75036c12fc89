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

Failure keepBackup() {
  const std::string current = dataPath();
  auto status = fileStatus(current);
  if (!status) return status.error();
  if (status->kind == FileStatus::Missing) return {};
  const std::string folder = backupDir();
  const std::string path = joinPath(folder, "data-" + localStampKey() + ".json");
  if (auto failed = makeFolders(folder, Reach::OwnerOnly)) return failed;
  // data.json is only ever replaced by a rename, so a second name keeps its bytes as they are now.
  // A second replace within the same second keeps the older document, the one worth having.
  auto linked = linkNew(current, path);
  if (linked) {
    if (*linked) (void)flushFolder(folder);
  } else {
    auto there = fileStatus(path);
    if (there && there->kind != FileStatus::Missing) return {};
    auto bytes = readFile(current);
    if (!bytes) return bytes.error();
    if (auto failed = writeFileSafe(path, *bytes)) return failed;
  }
  trimBackups();
  return {};
}

void dailyBackup(const std::string& written, std::string_view bytes) {
  const std::string folder = backupDir();
  const std::string path = joinPath(folder, "data-" + localDateKey() + ".json");
  auto status = fileStatus(path);
  if (!status || status->kind != FileStatus::Missing) return;
  // A saved file is never changed, only replaced by the next save's rename, so a second name for
  // it keeps exactly this save's bytes without writing them again. A copy serves where the file
  // system has no links.
  Result<bool> linked = Fault{""};
  if (!makeFolders(folder, Reach::OwnerOnly)) linked = linkNew(written, path);
  if (linked) {
    if (*linked) (void)flushFolder(folder);
  } else {
    (void)writeFileSafe(path, bytes);
  }
  trimBackups();
}
