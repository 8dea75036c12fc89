#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "site/json_tree.h"

// The announcement file of the maker's site, read as the page shows it.

// One announcement object of the site's file.
struct CentralAd {
  std::optional<JsonNode> id;  // missing or null: none
  std::string title, body, text, link, linkText, label, until;
};

// One announcement as the page receives it.
struct NewsAd {
  std::string id, title, text, link, label, until;
};

// The announcement object's text form, as the page shows it (not yet filtered).
NewsAd ad(const CentralAd& central);
// The text form of an id value: strings as they are, numbers in their shortest form.
std::string idText(const JsonNode& id);
// One announcement object with strict member types, or the failure.
Failure readCentralAd(const JsonNode& node, CentralAd& out);
// The announcements of the file that are to be shown on the day today (YYYY-MM-DD).
std::vector<NewsAd> readAds(const JsonNode& file, std::string_view today);
