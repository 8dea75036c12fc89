#pragma once
#include <string>

// The user's configuration folder ($XDG_CONFIG_HOME or ~/.config, then the application id).
// Creates nothing.
std::string configDir();
std::string dataPath();    // configDir + data.json
std::string draftPath();   // configDir + draft.json
std::string prefsPath();   // configDir + prefs.json
std::string backupDir();   // configDir + backups

// The user's Documents folder ($XDG_DOCUMENTS_DIR, its line in user-dirs.dirs, or ~/Documents).
std::string documentsDir();
// Documents + the product name; created (with parents) on every ask, a failure ignored.
std::string outputDir();
