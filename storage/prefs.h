#pragma once
#include <map>
#include <mutex>
#include <string>
#include "common/result.h"

struct Prefs {
  bool accepted = false;
  std::map<std::string, bool> seen;  // byte order of the keys
};

Prefs loadPrefs();
Failure savePrefs(const Prefs& prefs);
// One-space indent, members accepted then seen, seen left out when empty.
std::string mustJSON(const Prefs& prefs);
// {"accepted": ...} with "seen" only when not empty, compact, for /api/state.
std::string prefsJSON(const Prefs& prefs);

extern std::mutex prefsLock;
