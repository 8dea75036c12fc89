/*
 * Serves the feed to the page and records which announcements the user closed. newsAnswer takes
 * the shared answer from fetchNews, filters it by the ids in the prefs and has newsJSON write it;
 * apiAdSeen adds such an id. As the filter runs on each request and not on the cache, closing an
 * announcement needs no new fetch.
 */
#include "site/news.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "server/body.h"
#include "storage/prefs.h"

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void text(JsonWriter& w, std::string_view key, const std::string& value) {
  w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

// Leaves the member out entirely when empty, so the page must treat these members as optional.
void textIfSet(JsonWriter& w, std::string_view key, const std::string& value) {
  if (!value.empty()) text(w, key, value);
}

}  // namespace

std::string newsJSON(const News& news) {
  rapidjson::StringBuffer sb;
  JsonWriter w(sb);
  w.StartObject();
  text(w, "latest", news.latest);
  text(w, "url", news.url);
  textIfSet(w, "notes", news.notes);
  w.Key("newer");
  w.Bool(news.newer);
  w.Key("ads");
  w.StartArray();
  for (const auto& a : news.ads) {
    w.StartObject();
    text(w, "id", a.id);
    textIfSet(w, "title", a.title);
    text(w, "text", a.text);
    textIfSet(w, "link", a.link);
    textIfSet(w, "label", a.label);
    textIfSet(w, "until", a.until);
    w.EndObject();
  }
  w.EndArray();
  if (news.error) {
    w.Key("error");
    w.Bool(true);
  }
  w.EndObject();
  return std::string(sb.GetString(), sb.GetSize());
}

ApiResult newsAnswer(NewsCache& cache, const FeedSource& src) {
  News news = fetchNews(cache, src);  // a copy: the cache keeps every announcement
  Prefs prefs = loadPrefs();
  std::vector<NewsAd> open;
  for (auto& a : news.ads) {
    auto it = prefs.seen.find(a.id);
    // An id stored with false counts as not closed.
    if (it == prefs.seen.end() || !it->second) open.push_back(std::move(a));
  }
  news.ads = std::move(open);
  return apiValue(newsJSON(news));
}

ApiResult apiNews(const Request&) { return newsAnswer(newsCache, FeedSource{}); }

ApiResult apiAdSeen(const Request& req) {
  BodyField id{BodyField::Text, "id"};
  if (decodeBody(req, {&id})) return apiFail(std::string(badBody));
  auto failed = updatePrefs([&](Prefs& prefs) {
    // The longest id recorded has 79 bytes. An empty or longer one changes nothing, yet the
    // request still ends in apiOk unless updatePrefs fails.
    if (!id.text.empty() && id.text.size() < seenIdLimit) prefs.seen[id.text] = true;
  });
  if (failed) return apiFail(*failed);
  return apiOk();
}
