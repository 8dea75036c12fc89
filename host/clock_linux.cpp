/*
 * Formats the local time with strftime; the longer key has 17 characters, well within the 32-byte
 * buffer.
 */
#include "host/clock.h"

#include <ctime>

namespace {

std::string localNow(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

std::string localDateKey() { return localNow("%Y-%m-%d"); }

std::string localStampKey() { return localNow("%Y-%m-%d_%H%M%S"); }
