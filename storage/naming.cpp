#include "storage/naming.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "common/utf8.h"
#include "host/files.h"
#include "host/process.h"
#include "host/settings.h"
#include "storage/locations.h"

namespace {

constexpr std::size_t nameLimit = 60;
// Far beyond any real use, and short enough that the numbered name stays within 255 bytes.
constexpr int numberLimit = 9999;

bool unsafe(char32_t c) {
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
    default:
      return c < 0x20;
  }
}

// The embedding, override and isolate controls: they change the order in which a name is shown,
// so "invoice\u202Efdp.exe" would show as ending in ".exe".
bool directionControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// The Unicode White_Space property.
bool whiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Bytes that are not UTF-8 become U+FFFD, so every name written is valid UTF-8.
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = utf8Length(text.substr(i));
    if (length == 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(utf8Decode(text.substr(i), length));
    i += length;
  }
  return out;
}

}  // namespace

std::string safeName(std::string_view title, std::string_view fallback) {
  // Unsafe runs become a space first, so they also take part in the joining of white space.
  std::vector<char32_t> name;
  bool inRun = false;
  bool spaceDue = false;
  for (char32_t c : decode(title)) {
    if (directionControl(c)) continue;
    if (unsafe(c)) {
      if (!inRun) c = ' ';
      else continue;
      inRun = true;
    } else {
      inRun = false;
    }
    if (whiteSpace(c)) {
      spaceDue = !name.empty();
      continue;
    }
    if (spaceDue) name.push_back(' ');
    spaceDue = false;
    name.push_back(c);
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.size() > nameLimit) name.resize(nameLimit);
  if (name.empty()) return std::string(fallback);
  std::string out;
  for (char32_t c : name) appendUtf8(out, c);
  return out;
}

Result<std::string> freePath(const std::string& folder, std::string_view base, std::string_view ext,
                             const Claim& claim) {
  std::string plain = std::string(base) + std::string(ext);
  if (plain.find('/') != std::string::npos || plain.find('\0') != std::string::npos ||
      plain == "." || plain == "..")
    return Fault{"not a file name: " + plain};
  for (int number = 1; number <= numberLimit; ++number) {
    std::string name = number == 1 ? plain
                                   : std::string(base) + " (" + std::to_string(number) + ")" +
                                         std::string(ext);
    std::string path = joinPath(folder, name);
    // Taking the name is the check: it is ours the moment it exists.
    Result<bool> taken = claim(path);
    if (!taken) return Fault{taken.error()};
    if (*taken) return path;
  }
  return Fault{"no free name for " + plain + " in " + folder};
}

namespace {

// Temporaries are named for the process that writes them, so that the next export can tell those
// of a run that was killed from those still being written: ".Zemrilo-<process>-<run>-<n>.part".
std::string temporaryPrefix() { return "." + std::string(appTitle) + "-"; }

const std::string& runMark() {
  static const std::string mark = [] {
    std::random_device random;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
    return std::string(text);
  }();
  return mark;
}

// Whether an entry of the output folder is a temporary left by a run that is over.
bool leftOver(std::string_view name) {
  if (!name.starts_with(temporaryPrefix())) return false;
  name.remove_prefix(temporaryPrefix().size());
  std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 19) return false;
  std::uint64_t process = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return false;
    process = process * 10 + static_cast<std::uint64_t>(c - '0');
  }
  std::string_view run = name.substr(dash + 1, runMark().size());
  if (process == processId()) return run != runMark();
  return !processRunning(process);
}

}  // namespace

Result<std::string> exportTemporary(std::string_view ext) {
  static std::atomic<unsigned> serial{0};
  const std::string folder = outputDir();
  for (const std::string& name : folderNames(folder))
    if (leftOver(name)) (void)removeFile(joinPath(folder, name));
  return joinPath(folder, temporaryPrefix() + std::to_string(processId()) + "-" + runMark() + "-" +
                              std::to_string(serial++) + ".part" + std::string(ext));
}

Result<std::string> publishExport(const std::string& temporary, std::string_view title, std::string_view ext) {
  bool moved = false;
  // A second name for the whole file; where the file system keeps no links, a rename that refuses
  // to replace does the same in one step.
  Claim publish = [&](const std::string& path) -> Result<bool> {
    if (auto linked = linkNew(temporary, path)) return linked;
    auto renamed = renameNew(temporary, path);
    if (renamed && *renamed) moved = true;
    return renamed;
  };
  const std::string folder = parentFolder(temporary);
  auto target = freePath(folder, safeName(title, appTitle), ext, publish);
  if (!moved) (void)removeFile(temporary);
  if (target) (void)flushFolder(folder);
  return target;
}

Result<std::string> writeExport(std::string_view title, std::string_view ext, std::string_view bytes) {
  auto temporary = exportTemporary(ext);
  if (!temporary) return temporary;
  if (auto failed = writeFlushed(*temporary, bytes)) {
    (void)removeFile(*temporary);
    return Fault{*failed};
  }
  return publishExport(*temporary, title, ext);
}
