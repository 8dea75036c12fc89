// Export naming: a safe name is never empty, never longer than 60 code points, and holds no path
// separator, unsafe or control character; the free path stays inside its folder, takes the first
// free number and never touches what was there before (files, folders, links to elsewhere).
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "host/settings.h"
#include "storage/naming.h"
#include "tests/fuzz/json_reference.h"

namespace fs = std::filesystem;

namespace {

// Both paths are set once by LLVMFuzzerInitialize, with links already resolved, so checkFreePath
// can compare them with realpath's answer as plain strings.
std::string root;     // the folder of the exports
std::string outside;  // beside it, where links point; it must stay empty

void fail(const char* what, std::string_view a, std::string_view b = {}) {
  std::fprintf(stderr, "naming: %s\ninput: %.*s\nsecond input: %.*s\n", what,
               static_cast<int>(a.size() < 300 ? a.size() : 300), a.data(),
               static_cast<int>(b.size() < 300 ? b.size() : 300), b.data());
  std::abort();
}

// Of the control characters only those below 0x20 count here. Tab and line feed are thus both
// unsafe and white space.
bool unsafe(char32_t c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
         c == '?' || c == '*';
}

// These are the code points with Unicode's White_Space property. The zero width space U+200B is
// not one of them, so a title of that alone counts as keeping something.
bool whiteSpace(char32_t c) {
  static constexpr char32_t all[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000,
                                     0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                     0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t w : all)
    if (c == w) return true;
  return false;
}

// Whether anything of the title survives: a byte that is not UTF-8 stands for U+FFFD, which does.
bool keepsSomething(std::string_view title) {
  while (!title.empty()) {
    std::size_t n = ref::utf8Length(title);
    if (n == 0) return true;
    char32_t c = ref::codePoints(title.substr(0, n))[0];
    // Dots and spaces alone do not count: "..." keeps nothing, while "..a" keeps its letter.
    if (!unsafe(c) && !whiteSpace(c) && c != '.') return true;
    title.remove_prefix(n);
  }
  return false;
}

void checkSafeName(std::string_view title) {
  std::string name = safeName(title, appTitle);
  // Must come first, as front() and back() below need at least one code point.
  if (name.empty()) fail("the safe name is empty", title);
  if (!ref::validUtf8(name)) fail("the safe name is not UTF-8", title);
  // The limit is in code points, not bytes: sixty two-byte letters make 120 bytes and still pass.
  std::u32string cps;
  for (char32_t c : ref::codePoints(name)) cps += c;
  if (cps.size() > 60) fail("the safe name is longer than 60 code points", title);
  for (char32_t c : cps) {
    if (unsafe(c)) fail("the safe name holds a separator or control character", title);
    if (whiteSpace(c) && c != ' ') fail("the safe name holds white space other than a plain space", title);
  }
  if (cps.find(U"  ") != std::u32string::npos) fail("the safe name holds two spaces in a row", title);
  if (cps.front() == ' ') fail("the safe name starts with a space", title);
  if (name == "." || name == "..") fail("the safe name names a folder", title);
  // A name of exactly 60 is exempt, since it may have been cut right behind a dot or space. The
  // last check leaves it out too.
  if (cps.size() < 60 && (cps.back() == ' ' || cps.back() == '.')) fail("the safe name ends with a dot or space", title);
  // A fallback no title can give shows when it is used: exactly when nothing of the title is left.
  if ((safeName(title, "no/name") == "no/name") == keepsSomething(title))
    fail("the fallback is given at the wrong time", title);
  if (cps.size() < 60 && safeName(name, appTitle) != name) fail("a safe name is not its own safe name", title);
}

struct Entry {
  char kind;  // f file, d folder, l link
  // For a link its target, for a folder nothing, for a file its first bytes, size and mode.
  std::string content;
};

std::map<std::string, Entry> listing(const std::string& folder) {
  std::map<std::string, Entry> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    // lstat looks at the link itself, so links that point nowhere are listed as well.
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    Entry entry{'f', {}};
    if (S_ISLNK(st.st_mode)) {
      entry.kind = 'l';
      entry.content = fs::read_symlink(e.path(), ec).string();
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = 'd';
    } else {
      FILE* f = std::fopen(e.path().c_str(), "rb");
      char buf[64];
      std::size_t n = f ? std::fread(buf, 1, sizeof buf, f) : 0;
      if (f) std::fclose(f);
      entry.content.assign(buf, n);
      // A 14-byte file with mode 0644 gives "earlier export|14|33188". An empty file gives text
      // starting with "|0|", which checkFreePath relies on.
      entry.content += "|" + std::to_string(st.st_size) + "|" + std::to_string(st.st_mode);
    }
    out[name] = entry;
  }
  return out;
}

void clear(const std::string& folder) {
  std::error_code ec;
  // Removing a link leaves its target alone, and the folder itself stays for the next run.
  for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
}

// Limits the prepared names to direct children of the folder: a slash would lead elsewhere, and a
// zero byte would cut the C string short.
bool plainName(std::string_view n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\0') == std::string_view::npos && n.size() < 200;
}

void checkFreePath(FuzzedDataProvider& in) {
  std::string base = in.ConsumeBool() ? safeName(in.ConsumeRandomLengthString(90), appTitle)
                                      : in.ConsumeRandomLengthString(300);
  static const char* const exts[] = {".docx", ".pdf", ".csv", ".velto", ""};
  std::string ext = in.ConsumeBool() ? std::string(exts[in.ConsumeIntegralInRange<int>(0, 4)])
                                     : in.ConsumeRandomLengthString(12);

  // What was there before: the plain name, numbered names and others, of every kind.
  int made = in.ConsumeIntegralInRange<int>(0, 5);
  for (int k = 0; k < made; ++k) {
    std::string name;
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 0: name = base + ext; break;
      // Numbers 0 and 1 are taken at times although counting starts at 2, so such names must not
      // disturb the result.
      case 1: name = base + " (" + std::to_string(in.ConsumeIntegralInRange<int>(0, 7)) + ")" + ext; break;
      default: name = in.ConsumeRandomLengthString(20); break;
    }
    if (!plainName(name)) continue;
    std::string path = root + "/" + name;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {
        // With x the open fails if the name exists, so a link made earlier in this loop is not
        // written through.
        FILE* f = std::fopen(path.c_str(), "wbx");
        if (f) {
          std::fputs("earlier export", f);
          std::fclose(f);
        }
        break;
      }
      case 1: ::mkdir(path.c_str(), 0755); break;
      // The target does not exist, so a free path that followed this link would create it in
      // outside, where the check below finds it.
      case 2: (void)::symlink((outside + "/target").c_str(), path.c_str()); break;
      default: (void)::symlink("../../nowhere", path.c_str()); break;
    }
  }

  auto before = listing(root);
  auto result = freePath(root, base, ext);
  auto after = listing(root);
  std::string both = base + "|" + ext;

  if (!fs::is_empty(outside)) fail("something was made outside the folder", both);
  // Failing is allowed, as a raw base may hold slashes or be too long for a file name, but it must
  // not change the number of entries.
  if (!result) {
    if (after.size() != before.size()) fail("a failed free path left a file behind", both);
  } else {
    const std::string& got = *result;
    std::string prefix = root + "/";
    if (!got.starts_with(prefix)) fail("the free path is not in the folder", both, got);
    std::string name = got.substr(prefix.size());
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      fail("the free path is not one name in the folder", both, got);
    char real[PATH_MAX];
    // The parent must be the folder itself, not merely something below it.
    if (!::realpath(fs::path(got).parent_path().c_str(), real) || root != real)
      fail("the free path leads out of the folder", both, got);
    if (before.count(name)) fail("the free path was taken before", both, got);
    if (after.size() != before.size() + 1 || !after.count(name)) fail("not exactly one new name", both, got);
    if (after[name].kind != 'f' || !after[name].content.starts_with("|0|")) fail("the new name is not an empty file", both, got);
    // The first free one: the plain name, else the lowest number from 2.
    std::string want = base + ext;
    // With a.csv and a (2).csv taken, n stops at 3 and a (3).csv is expected. If base and ext are
    // both empty, the plain name is no name at all and counting starts at once.
    for (int n = 2; want.empty() || before.count(want); ++n) want = base + " (" + std::to_string(n) + ")" + ext;
    if (name != want) fail("the free path is not the first free name", both, got);
  }
  for (const auto& [name, entry] : before) {
    auto it = after.find(name);
    if (it == after.end() || it->second.kind != entry.kind || it->second.content != entry.content)
      fail("something that was there before changed", both, name);
  }
  // The next run must start from an empty folder, or its result would depend on earlier inputs.
  clear(root);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-naming-XXXXXX";
  // mkdtemp writes the chosen name into the string in place, and realpath then resolves links in
  // the temporary folder's own path.
  if (!::mkdtemp(pattern.data())) std::abort();
  char real[PATH_MAX];
  if (!::realpath(pattern.c_str(), real)) std::abort();
  root = std::string(real) + "/out";
  outside = std::string(real) + "/outside";
  fs::create_directories(root);
  fs::create_directories(outside);
  // Static because the exit handler captures nothing. Being built before the handler is
  // registered, it is still alive when the handler runs.
  static std::string top = real;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(top, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider in(bytes, size);
  // One choice from the input decides which of the two checks gets the remaining bytes.
  if (in.ConsumeBool()) {
    checkSafeName(in.ConsumeRemainingBytesAsString());
  } else {
    checkFreePath(in);
  }
  return 0;
}
