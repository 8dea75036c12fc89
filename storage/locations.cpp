/*
 * Builds the paths of the program's own files by joining fixed names to the configuration and
 * Documents folders.
 */
#include "storage/locations.h"

#include "host/files.h"
#include "host/folders.h"
#include "host/settings.h"

std::string dataPath() { return joinPath(configDir(), "data.json"); }
std::string draftPath() { return joinPath(configDir(), "draft.json"); }
std::string prefsPath() { return joinPath(configDir(), "prefs.json"); }
std::string backupDir() { return joinPath(configDir(), "backups"); }

std::string outputDir() {
  std::string folder = joinPath(documentsDir(), folderName);
  (void)makeFolders(folder);
  // The path comes back even when the folder could not be made.
  return folder;
}
