#pragma once
#include <string_view>

#include "server/frame.h"

// Writes the posted document description as a Word file into the output folder and opens it.
ApiResult apiDocx(const Request& req);

inline constexpr std::string_view docxFailed = "שמירת קובץ ה-Word לא הצליחה";
