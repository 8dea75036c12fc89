// The folders on Linux, by one rule for all: the XDG variables first (a relative value is ignored,
// as the XDG rules ask), the home folder is $HOME else the account's home in the password database.
#include "host/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "host/files.h"
#include "host/settings.h"

namespace {

std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string homeDir() {
  std::string home = envText("HOME");
  if (absolute(home)) return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      absolute(found->pw_dir ? std::string(found->pw_dir) : std::string()))
    return found->pw_dir;
  return {};
}

// The variable's value, else the element under the home folder, else nothing.
std::string xdgBase(const char* variable, std::string_view underHome) {
  std::string base = envText(variable);
  if (absolute(base)) return base;
  std::string home = homeDir();
  return home.empty() ? std::string() : joinPath(home, underHome);
}

std::string configBase() { return xdgBase("XDG_CONFIG_HOME", ".config"); }

std::string inBaseOrTemp(const std::string& base) { return joinPath(base.empty() ? tempDir() : base, appID); }

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs, which is shell syntax: the last assignment
// counts, and "$HOME" (or "${HOME}") stands for the home folder.
std::string userDirsDocuments(const std::string& home) {
  std::string base = configBase();
  if (base.empty()) return {};
  auto content = readFile(joinPath(base, "user-dirs.dirs"));
  if (!content) return {};
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR";
  std::string found;
  std::size_t at = 0;
  while (at < content->size()) {
    std::size_t end = content->find('\n', at);
    if (end == std::string::npos) end = content->size();
    std::string_view line(content->data() + at, end - at);
    at = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    if (line.empty() || line.front() != '=') continue;
    line.remove_prefix(1);
    std::string value;
    bool quoted = !line.empty() && line.front() == '"';
    if (quoted) line.remove_prefix(1);
    bool closed = !quoted;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (quoted && c == '"') {
        closed = true;
        break;
      }
      if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '#')) break;
      if (c == '\\' && i + 1 < line.size()) c = line[++i];
      value += c;
    }
    if (!closed) continue;
    for (std::string_view name : {std::string_view("${HOME}"), std::string_view("$HOME")}) {
      if (value.compare(0, name.size(), name) == 0 &&
          (value.size() == name.size() || value[name.size()] == '/')) {
        if (home.empty()) {
          value.clear();
        } else {
          value = home + value.substr(name.size());
        }
        break;
      }
    }
    if (absolute(value)) found = value;
  }
  return found;
}

}  // namespace

std::string tempDir() {
  std::string temp = envText("TMPDIR");
  return absolute(temp) ? temp : std::string("/tmp");
}

std::string configDir() { return inBaseOrTemp(configBase()); }

std::string localDir() { return inBaseOrTemp(xdgBase("XDG_CACHE_HOME", ".cache")); }

std::string documentsDir() {
  std::string documents = envText("XDG_DOCUMENTS_DIR");
  if (absolute(documents)) return documents;
  std::string home = homeDir();
  documents = userDirsDocuments(home);
  if (!documents.empty()) return documents;
  // Without a home folder the exports still need a place the user can be shown.
  return joinPath(home.empty() ? tempDir() : home, "Documents");
}
