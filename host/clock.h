#pragma once
#include <string>

// Today's date in the user's time zone as YYYY-MM-DD.
std::string localDateKey();
