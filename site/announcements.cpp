/*
 * Turns a parsed JSON file into the announcements to show on a given day. The file is first read
 * as a wrapper holding a list; if that fails or yields nothing, the whole file is read again as a
 * single announcement. Each raw entry is then reduced to its display form, and entries that are
 * blank or past their last day are dropped. Readers report failure through their return value,
 * where an empty one means success, and may leave their output half filled.
 */
#include "site/announcements.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/text.h"

namespace {

// The length of the white space character that ends or starts s (Unicode spaces included, as the
// site's editors paste them), or 0.
size_t spaceAtStart(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  static constexpr std::string_view wide[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  for (auto w : wide)
    if (s.starts_with(w)) return w.size();
  return 0;
}

// Tries the last one, two and three bytes and accepts a length only if one space character fills
// it exactly. For a text ending in C2 A0, the single byte A0 is no match, and the pair then gives
// 2.
size_t spaceAtEnd(std::string_view s) {
  for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (spaceAtStart(s.substr(s.size() - n)) == n) return n;
  return 0;
}

std::string trimSpace(std::string_view s) {
  while (size_t n = spaceAtStart(s)) s.remove_prefix(n);
  while (size_t n = spaceAtEnd(s)) s.remove_suffix(n);
  return std::string(s);
}

// The number as written, or nothing when it does not fit a double (such an id fails its object).
std::optional<double> numberValue(const std::string& text) {
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  // The whole text must be consumed. 1e999 becomes infinite and is refused, while a number too
  // small for a double, such as 1e-999, passes as zero or nearly so.
  if (end != text.c_str() + text.size() || std::isinf(d)) return std::nullopt;
  return d;
}

// Shortest text that reads back to d; exponent form from one million up and below 0.0001.
std::string shortestNumber(double d) {
  char sci[64];
  auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  std::string_view s(sci, static_cast<size_t>(r.ptr - sci));
  size_t e = s.find('e');
  int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  // 123456 has exponent 5 and goes on to the fixed form; 1234567 has exponent 6 and returns as
  // 1.234567e+06.
  if (d != 0 && (exp < -4 || exp >= 6)) return std::string(s);
  char fixed[400];
  r = std::to_chars(fixed, fixed + sizeof fixed, d, std::chars_format::fixed);
  return std::string(fixed, static_cast<size_t>(r.ptr - fixed));
}

// The file as {"ads": [...]}: fails on any member of the wrong type, like a strict decoder.
Failure readWrapper(const JsonNode& file, std::vector<CentralAd>& out) {
  if (file.kind == JsonNode::Null) return std::nullopt;
  if (file.kind != JsonNode::Object) return "not an object";
  Failure failed;
  for (size_t i = 0; i < file.keys.size() && i < file.items.size(); ++i) {
    if (!keyMatches(file.keys[i], "ads")) continue;
    const JsonNode& list = file.items[i];
    // A repeated list replaces the earlier one, but a failure already noted stays, so a good
    // second list does not rescue the file.
    out.clear();
    if (list.kind == JsonNode::Null) continue;
    if (list.kind != JsonNode::Array) {
      failed = "ads is not a list";
      continue;
    }
    for (const auto& item : list.items) {
      CentralAd c;
      if (auto f = readCentralAd(item, c)) failed = f;
      out.push_back(std::move(c));
    }
  }
  return failed;
}

}  // namespace

Failure readCentralAd(const JsonNode& node, CentralAd& out) {
  if (node.kind == JsonNode::Null) return std::nullopt;
  if (node.kind != JsonNode::Object) return "an announcement is not an object";
  Failure failed;
  for (size_t i = 0; i < node.keys.size() && i < node.items.size(); ++i) {
    const std::string& k = node.keys[i];
    const JsonNode& v = node.items[i];
    if (keyMatches(k, "id")) {
      if (v.kind == JsonNode::Null) {
        // A null after an earlier id takes that id away again.
        out.id.reset();
      } else if (v.kind == JsonNode::Number && !numberValue(v.text)) {
        failed = "an id is out of range";
      } else {
        out.id = v;
      }
      continue;
    }
    std::string* into = keyMatches(k, "title")      ? &out.title
                      : keyMatches(k, "body")       ? &out.body
                      : keyMatches(k, "text")       ? &out.text
                      : keyMatches(k, "link")       ? &out.link
                      : keyMatches(k, "linkText")   ? &out.linkText
                      : keyMatches(k, "label")      ? &out.label
                      : keyMatches(k, "until")      ? &out.until
                                                 : nullptr;
    // Members with other names are ignored, whatever their type. After a failure the loop still
    // goes on, so the caller must check the result before using the object.
    if (into && !takeText(v, *into)) failed = "a member of an announcement has the wrong type";
  }
  return failed;
}

std::string idText(const JsonNode& id) {
  switch (id.kind) {
    case JsonNode::Null: return {};
    case JsonNode::False: return "false";
    case JsonNode::True: return "true";
    case JsonNode::String: return id.text;
    case JsonNode::Number: {
      auto d = numberValue(id.text);
      // Going through a double gives equal numbers one spelling: 1, 1.0 and 1e0 all become "1".
      return d ? shortestNumber(*d) : id.text;
    }
    case JsonNode::Array:
    case JsonNode::Object: return compactJson(id);
  }
  return {};
}

NewsAd ad(const CentralAd& c) {
  NewsAd a;
  if (c.id) a.id = trimSpace(idText(*c.id));
  a.title = c.title;
  a.text = c.body.empty() ? c.text : c.body;
  a.link = c.link;
  a.label = c.linkText.empty() ? c.label : c.linkText;
  a.until = c.until;
  return a;
}

std::vector<NewsAd> readAds(const JsonNode& file, std::string_view today) {
  std::vector<CentralAd> central;
  // One bad entry discards the whole list, hence the clear before the second reading. An empty
  // list also comes here: it gives a single blank announcement, which the title and text check
  // below drops.
  if (readWrapper(file, central) || central.empty()) {
    central.clear();
    CentralAd one;
    if (!readCentralAd(file, one)) central.push_back(std::move(one));
  }
  std::vector<NewsAd> ads;
  for (const auto& c : central) {
    NewsAd a = ad(c);
    if (a.title.empty() && a.text.empty()) continue;
    // This compares bytes, so it follows the calendar only if both dates are written alike, year
    // first and zero-padded. An announcement is still shown on its last day.
    if (!a.until.empty() && std::string_view(a.until) < today) continue;
    // Also reached when the id was only white space, as it has been trimmed by now. Changing the
    // title or text then changes the id.
    if (a.id.empty()) a.id = a.title + "|" + a.text;
    // Only https addresses are ever opened from an announcement; without one it shows no button.
    if (!a.link.empty() && !a.link.starts_with("https://")) a.link.clear();
    ads.push_back(std::move(a));
  }
  return ads;
}
