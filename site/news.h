#pragma once
#include <cstddef>
#include <string>

#include "server/frame.h"
#include "site/feed.h"

// The two endpoints of the feed: the answer without the announcements the user closed, and the
// closing of one.
ApiResult apiNews(const Request& req);
ApiResult apiAdSeen(const Request& req);

inline constexpr std::size_t seenIdLimit = 80;  // ids this long are never recorded

// The answer as the compact JSON object that /api/news sends.
std::string newsJSON(const News& news);
// What /api/news does, for a given cache and source: the answer without closed announcements.
ApiResult newsAnswer(NewsCache& cache, const FeedSource& src);
