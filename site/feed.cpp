#include "site/feed.h"

#include "common/http_client.h"
#include "host/clock.h"

NewsCache newsCache;

std::string versionAddress(const FeedSource& src) { return src.base + "apps/kivrano/version.json"; }
std::string adsAddress(const FeedSource& src) { return src.base + "apps/kivrano/ads.json"; }

Failure getJSON(const std::string& address, const FeedSource& src, JsonNode& out) {
  HttpRequest req;
  req.method = "GET";
  req.url = address;
  req.headers = {{"Cache-Control", "no-cache"}};
  req.timeout = src.timeout;
  req.maxBody = feedBodyLimit;
  req.caFile = src.caFile;
  HttpAnswer a = httpExchange(req);
  if (!a.answered) return a.error.empty() ? std::string("no answer") : a.error;
  if (a.status != 200) return "status " + std::to_string(a.status);
  // A body cut at the limit still counts when its value ended before the cut; a body that broke
  // off for any other reason (the time limit above all) does not.
  bool cut = !a.complete && a.body.size() >= feedBodyLimit;
  if (!a.complete && !cut) return a.error.empty() ? std::string("the body broke off") : a.error;
  auto value = parseFirstJson(a.body);
  if (!value) return "not JSON";
  out = std::move(*value);
  return std::nullopt;
}

News fetchNews(NewsCache& cache, const FeedSource& src) {
  std::lock_guard<std::mutex> hold(cache.lock);
  if (cache.filled && src.now() - cache.made < src.cacheAge) return cache.answer;

  News news;
  JsonNode file;
  if (getJSON(versionAddress(src), src, file) || readVersion(file, news)) {
    news = News{};
    news.error = true;
  }
  // The announcements come whatever became of the version file; their failure is no error.
  JsonNode adsFile;
  if (!getJSON(adsAddress(src), src, adsFile)) news.ads = readAds(adsFile, localDateKey());

  cache.answer = news;
  cache.made = src.now();
  cache.filled = true;
  return news;
}
