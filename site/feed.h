#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.h"
#include "host/settings.h"
#include "site/announcements.h"
#include "site/json_tree.h"

// The version and announcement files on the maker's site, read at most once per cache period.

inline constexpr std::chrono::seconds feedTimeout{8};      // per request, everything included
inline constexpr std::size_t feedBodyLimit = 1048576;      // bytes of a file ever read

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

// One GET of the address under the feed's limits: the body's first JSON value.
Result<JsonNode> getJSON(const std::string& address, const FeedSource& src);

// The cached answer while it is younger than the cache age, else a fresh one from both files
// (a failed one is cached all the same).
News fetchNews(NewsCache& cache, const FeedSource& src);
