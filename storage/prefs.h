#pragma once
#include <functional>
#include <map>
#include <string>

#include "common/result.h"

// The preferences record, prefs.json in the configuration folder. Every routine here takes the
// preferences lock itself, so a change never loses another one made at the same moment.
struct Prefs {
  bool accepted = false;
  std::map<std::string, bool> seen;  // byte order of the keys
};

// The stored record; the defaults when there is none or it cannot be read.
Prefs loadPrefs();
Failure savePrefs(const Prefs& prefs);
// Loads, changes and saves the record as one step.
Failure updatePrefs(const std::function<void(Prefs&)>& change);

// One-space indent, members accepted then seen, seen left out when empty.
std::string mustJSON(const Prefs& prefs);
// {"accepted": ...} with "seen" only when not empty, compact, for /api/state.
std::string prefsJSON(const Prefs& prefs);
