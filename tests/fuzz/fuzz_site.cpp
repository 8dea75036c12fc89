// The site channel's readers of the version and announcement files: the tree reader against a
// second JSON reader, the tree written back as the same value, and what reaches the page always
// valid JSON with only the announcements that may be shown.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "site/announcements.h"
#include "site/feed.h"
#include "site/json_tree.h"
#include "site/news.h"
#include "site/version.h"
#include "tests/fuzz/json_reference.h"

namespace {

constexpr std::string_view today = "2026-12-19";

void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "site reader: %s\nfile (%zu bytes): %.*s\n", what, text.size(),
               static_cast<int>(text.size() < 400 ? text.size() : 400), text.data());
  std::abort();
}

// The tree as the reference's stream of events.
void events(const JsonNode& n, std::string& out) {
  switch (n.kind) {
    case JsonNode::Null: out += 'z'; break;
    case JsonNode::False: out += 'f'; break;
    case JsonNode::True: out += 't'; break;
    case JsonNode::Number: ref::event(out, 'n', n.text); break;
    case JsonNode::String: ref::event(out, 's', n.text); break;
    case JsonNode::Array:
      out += '[';
      for (const auto& item : n.items) events(item, out);
      out += ']';
      break;
    case JsonNode::Object:
      out += '{';
      for (std::size_t i = 0; i < n.items.size(); ++i) {
        ref::event(out, 'k', i < n.keys.size() ? n.keys[i] : std::string_view("?"));
        events(n.items[i], out);
      }
      out += '}';
      break;
  }
}

// Text that must be one whole, strict, valid UTF-8 JSON value.
void wholeJson(const std::string& json, const char* what, std::string_view input) {
  ref::Result r = ref::parse(json, {true, jsonMaxDepth + 1});
  if (!r.ok || r.begin != 0 || r.end != json.size()) fail(what, input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  ref::Result r = ref::parse(text, {true, jsonMaxDepth});
  std::optional<JsonNode> tree = parseFirstJson(text);
  // Numbers beyond a double's range are refused by RapidJSON even when kept as text; the site
  // never writes one.
  if (r.ok && r.bigNumber && !tree) r = ref::Result{};
  if (tree.has_value() != r.ok) fail(r.ok ? "a valid file is refused" : "an invalid file is accepted", text);
  if (!tree) return 0;

  std::string got;
  events(*tree, got);
  if (got != r.events) fail("the tree differs from the value", text);
  if (tree->keys.size() != tree->items.size() && tree->kind == JsonNode::Object)
    fail("an object has keys and values of different counts", text);

  std::string compact = compactJson(*tree);
  ref::Result back = ref::parse(compact, {true, jsonMaxDepth});
  if (!back.ok || back.end != compact.size()) fail("the compact form is not one valid JSON value", text);
  if (back.events != r.events) fail("the compact form is another value", text);

  News news;
  if (!readVersion(*tree, news)) {
    if (!news.url.starts_with("https://")) fail("the version's address is not https", text);
    if (news.newer != newerThan(news.latest, appVersion)) fail("newer does not follow the version", text);
  }
  news.ads = readAds(*tree, today);
  for (const NewsAd& a : news.ads) {
    if (a.title.empty() && a.text.empty()) fail("an announcement without title and text is shown", text);
    if (!a.until.empty() && a.until < today) fail("an expired announcement is shown", text);
    if (!a.link.empty() && !a.link.starts_with("https://")) fail("an announcement links to a non-https address", text);
    if (a.id.empty()) fail("an announcement has no id", text);
  }
  wholeJson(newsJSON(news), "the answer of /api/news is not valid JSON", text);

  // An id number is shown in a form that reads back to the same double.
  if (tree->kind == JsonNode::Object) {
    for (std::size_t i = 0; i < tree->items.size() && i < tree->keys.size(); ++i) {
      const JsonNode& v = tree->items[i];
      if (!ref::keyNames(tree->keys[i], "id") || v.kind != JsonNode::Number) continue;
      double want = std::strtod(v.text.c_str(), nullptr);
      std::string shown = idText(v);
      if (std::isinf(want)) continue;
      if (std::strtod(shown.c_str(), nullptr) != want) fail("an id number is shown as another number", text);
    }
  }
  return 0;
}
