#include "storage/naming.h"

#include <vector>

#include "common/utf8.h"
#include "host/files.h"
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

Result<std::string> freePath(const std::string& folder, std::string_view base, std::string_view ext) {
  std::string plain = std::string(base) + std::string(ext);
  if (plain.find('/') != std::string::npos || plain.find('\0') != std::string::npos ||
      plain == "." || plain == "..")
    return Fault{"not a file name: " + plain};
  for (int number = 1; number <= numberLimit; ++number) {
    std::string name = number == 1 ? plain
                                   : std::string(base) + " (" + std::to_string(number) + ")" +
                                         std::string(ext);
    std::string path = joinPath(folder, name);
    // Creating the file is the check: the name is ours the moment it exists.
    Result<bool> made = createNew(path);
    if (!made) return Fault{made.error()};
    if (*made) return path;
  }
  return Fault{"no free name for " + plain + " in " + folder};
}

Result<std::string> exportPath(std::string_view title, std::string_view ext) {
  return freePath(outputDir(), safeName(title, appTitle), ext);
}

Result<std::string> writeExport(std::string_view title, std::string_view ext, std::string_view bytes) {
  auto target = exportPath(title, ext);
  if (!target) return target;
  if (auto failed = fillExisting(*target, bytes)) {
    // A partial file would only fail to open later; better no file than a broken one.
    (void)removeFile(*target);
    return Fault{*failed};
  }
  return target;
}
