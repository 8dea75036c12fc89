#pragma once
#include <string>

// The per-user folders the program keeps its things in, as its system names them. None is created
// here. When the system cannot name one, the temporary folder stands in.

// The configuration folder: the user's configuration (roaming) folder + the application id.
std::string configDir();
// The local folder, holding the browser profiles: the user's local cache folder + the application id.
std::string localDir();
// The user's Documents folder.
std::string documentsDir();
// The system's temporary folder.
std::string tempDir();
