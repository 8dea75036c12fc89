/*
 * Builds the date and time keys from GetLocalTime, zero-padding each field so that the texts sort
 * in time order.
 */
#include "host/clock.h"

#include <windows.h>

#include <cstdio>

std::string localDateKey() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  return text;
}

std::string localStampKey() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Room for 17 characters and the ending zero.
  char text[24];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u_%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return text;
}
