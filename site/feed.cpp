#include "site/feed.h"

#include "site/http_client.h"
#include "host/clock.h"
#include "site/announcements.h"
#include "site/version.h"

NewsCache newsCache;

std::string versionAddress(const FeedSource& src) { return src.base + "apps/kivrano/version.json"; }
std::string adsAddress(const FeedSource& src) { return src.base + "apps/kivrano/ads.json"; }

Result<JsonNode> getJSON(const std::string& address, const FeedSource& src) {
  HttpRequest req;
  req.method = "GET";
  req.url = address;
  req.headers = {{"Cache-Control", "no-cache"}};
  req.timeout = src.timeout;
  req.maxBody = feedBodyLimit;
  req.caFile = src.caFile;
  HttpAnswer a = httpExchange(req);
  if (!a.answered) return Fault{a.error.empty() ? std::string("no answer") : a.error};
  if (a.status != 200) return Fault{"status " + std::to_string(a.status)};
  // A body cut at the limit still counts when its value ended before the cut; a body that broke
  // off for any other reason (the time limit above all) does not.
  bool cut = !a.complete && a.body.size() >= feedBodyLimit;
  if (!a.complete && !cut) return Fault{a.error.empty() ? std::string("the body broke off") : a.error};
  auto value = parseFirstJson(a.body);
  if (!value) return Fault{"not JSON"};
  return std::move(*value);
}

News fetchNews(NewsCache& cache, const FeedSource& src) {
  std::lock_guard<std::mutex> hold(cache.lock);
  if (cache.filled && src.now() - cache.made < src.cacheAge) return cache.answer;

  News news;
  auto file = getJSON(versionAddress(src), src);
  if (!file || readVersion(*file, news)) {
    news = News{};
    news.error = true;
  }
  // The announcements come whatever became of the version file; their failure is no error.
  if (auto adsFile = getJSON(adsAddress(src), src)) news.ads = readAds(*adsFile, localDateKey());

  cache.answer = news;
  cache.made = src.now();
  cache.filled = true;
  return news;
}
