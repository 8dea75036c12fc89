#pragma once
#include <string>

// Today's date in the user's time zone as YYYY-MM-DD.
std::string localDateKey();

// This moment in the user's time zone as YYYY-MM-DD_HHMMSS.
std::string localStampKey();
