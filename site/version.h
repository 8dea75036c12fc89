#pragma once
#include <string_view>

#include "common/result.h"
#include "site/feed.h"
#include "site/json_tree.h"

// Whether version a is newer than b, by the first three dotted parts read as numbers.
bool newerThan(std::string_view a, std::string_view b);

// The version file's members into news (latest, url, notes, newer), or the failure.
Failure readVersion(const JsonNode& file, News& news);
