#include "site/version.h"

#include <vector>

#include "common/text.h"

namespace {

// The leading ASCII digits of a part, without leading zeros; a part without them is worth 0.
std::string_view partValue(std::string_view part) {
  size_t n = 0;
  while (n < part.size() && part[n] >= '0' && part[n] <= '9') ++n;
  std::string_view digits = part.substr(0, n);
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// The first three dotted parts; missing ones are empty.
std::vector<std::string_view> firstParts(std::string_view v) {
  std::vector<std::string_view> parts;
  while (parts.size() < 3) {
    size_t dot = v.find('.');
    parts.push_back(v.substr(0, dot));
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  parts.resize(3);
  return parts;
}

// Compares digit texts as numbers of any length, so a long part cannot overflow.
int compareDigits(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

bool newerThan(std::string_view a, std::string_view b) {
  auto pa = firstParts(a), pb = firstParts(b);
  for (size_t i = 0; i < 3; ++i) {
    int c = compareDigits(partValue(pa[i]), partValue(pb[i]));
    if (c != 0) return c > 0;
  }
  return false;
}

Failure readVersion(const JsonNode& file, News& news) {
  if (file.kind != JsonNode::Object) return "the version file is not an object";
  std::string version, url, notes;
  for (size_t i = 0; i < file.keys.size() && i < file.items.size(); ++i) {
    const std::string& k = file.keys[i];
    std::string* into = keyMatches(k, "version") ? &version
                      : keyMatches(k, "url")     ? &url
                      : keyMatches(k, "notes")   ? &notes
                                              : nullptr;
    if (into && !takeText(file.items[i], *into)) return "a member of the version file has the wrong type";
  }
  news.latest = version;
  news.notes = notes;
  news.url = url.starts_with("https://") ? url : std::string(siteAddress);
  news.newer = newerThan(version, appVersion);
  return std::nullopt;
}
