#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "host/settings.h"
#include "server/frame.h"
#include "site/json_tree.h"

// The version and announcement files on the maker's site, read at most once per cache period.

inline constexpr std::chrono::seconds feedTimeout{8};      // per request, everything included
inline constexpr std::size_t feedBodyLimit = 1048576;      // bytes of a file ever read
inline constexpr std::size_t seenIdLimit = 80;             // ids this long are never recorded

// Where and how the files are read. The program always uses the defaults; tests hand in their
// own server, certificate authority and clock.
struct FeedSource {
  std::string base{siteAddress};  // ends with "/"
  std::string caFile;             // empty: the system's certificate authorities
  std::chrono::milliseconds timeout = feedTimeout;
  std::chrono::milliseconds cacheAge = newsCacheAge;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

std::string versionAddress(const FeedSource& src);  // base + "apps/kivrano/version.json"
std::string adsAddress(const FeedSource& src);      // base + "apps/kivrano/ads.json"

// One announcement object of the site's file.
struct CentralAd {
  std::optional<JsonNode> id;  // missing or null: none
  std::string title, body, text, link, linkText, label, until;
};

// One announcement as the page receives it.
struct NewsAd {
  std::string id, title, text, link, label, until;
};

// The combined answer of both files.
struct News {
  std::string latest, url, notes;
  bool newer = false;
  std::vector<NewsAd> ads;
  bool error = false;  // the version file could not be read
};

// The one answer of the site kept for the whole process, beside its lock. The lock is held across
// both requests, so concurrent checks wait for one fetch instead of making their own.
struct NewsCache {
  std::mutex lock;
  bool filled = false;
  News answer;
  std::chrono::steady_clock::time_point made;
};
extern NewsCache newsCache;

// One GET of the address under the feed's limits; fills out with the body's first JSON value.
Failure getJSON(const std::string& address, const FeedSource& src, JsonNode& out);

// The cached answer while it is younger than the cache age, else a fresh one from both files
// (a failed one is cached all the same).
News fetchNews(NewsCache& cache, const FeedSource& src);

// Whether version a is newer than b, by the first three dotted parts read as numbers.
bool newerThan(std::string_view a, std::string_view b);

// The version file's members into news (latest, url, notes, newer), or the failure.
Failure readVersion(const JsonNode& file, News& news);

// The announcement object's text form, as the page shows it (not yet filtered).
NewsAd ad(const CentralAd& central);
// The text form of an id value: strings as they are, numbers in their shortest form.
std::string idText(const JsonNode& id);
// One announcement object with strict member types, or the failure.
Failure readCentralAd(const JsonNode& node, CentralAd& out);
// The announcements of the file that are to be shown on the day today (YYYY-MM-DD).
std::vector<NewsAd> readAds(const JsonNode& file, std::string_view today);

// The answer as the compact JSON object that /api/news sends.
std::string newsJSON(const News& news);
// What /api/news does, for a given cache and source: the answer without closed announcements.
ApiResult newsAnswer(NewsCache& cache, const FeedSource& src);
