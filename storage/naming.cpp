#include "storage/naming.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/settings.h"
#include "storage/files.h"
#include "storage/folders.h"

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
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool fine = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; fine && k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) fine = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (fine && ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
                 (length == 4 && (c < 0x10000 || c > 0x10FFFF))))
      fine = false;
    if (!fine) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string safeName(std::string_view title, std::string_view fallback) {
  // Unsafe runs become a space first, so they also take part in the joining of white space.
  std::vector<char32_t> name;
  bool inRun = false;
  bool spaceDue = false;
  for (char32_t c : decode(title)) {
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
  for (char32_t c : name) encode(c, out);
  return out;
}

FreePath freePath(const std::string& folder, std::string_view base, std::string_view ext) {
  std::string plain = std::string(base) + std::string(ext);
  if (plain.find('/') != std::string::npos || plain.find('\0') != std::string::npos ||
      plain == "." || plain == "..")
    return {"", "not a file name: " + plain};
  for (int number = 1; number <= numberLimit; ++number) {
    std::string name = number == 1 ? plain
                                   : std::string(base) + " (" + std::to_string(number) + ")" +
                                         std::string(ext);
    std::string path = joinPath(folder, name);
    // Creating the file is the check: the name is ours the moment it exists.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return {path, ""};
    }
    if (errno != EEXIST) return {"", systemFailure("create", path, errno)};
  }
  return {"", "no free name for " + plain + " in " + folder};
}

FreePath exportPath(std::string_view title, std::string_view ext) {
  return freePath(outputDir(), safeName(title, appTitle), ext);
}
