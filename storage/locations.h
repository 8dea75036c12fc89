#pragma once
#include <string>

// The program's own files in the configuration folder (host/folders.h). Creates nothing.
std::string dataPath();    // configDir + data.json
std::string draftPath();   // configDir + draft.json
std::string prefsPath();   // configDir + prefs.json
std::string backupDir();   // configDir + backups

// Documents + the product name; created (with parents) on every ask, a failure ignored.
std::string outputDir();
