// Libraries on Windows: the program carries libcurl inside it, so its functions are at hand by name
// and nothing is loaded.
#include "host/library.h"

#include <curl/curl.h>

#include <utility>

void* libraryFunction(std::string_view library, std::string_view function) {
  if (library != "curl") return nullptr;
  static const std::pair<std::string_view, void*> curl[] = {
      {"curl_global_init", reinterpret_cast<void*>(&curl_global_init)},
      {"curl_easy_init", reinterpret_cast<void*>(&curl_easy_init)},
      {"curl_easy_setopt", reinterpret_cast<void*>(&curl_easy_setopt)},
      {"curl_easy_perform", reinterpret_cast<void*>(&curl_easy_perform)},
      {"curl_easy_getinfo", reinterpret_cast<void*>(&curl_easy_getinfo)},
      {"curl_easy_strerror", reinterpret_cast<void*>(&curl_easy_strerror)},
      {"curl_easy_cleanup", reinterpret_cast<void*>(&curl_easy_cleanup)},
      {"curl_slist_append", reinterpret_cast<void*>(&curl_slist_append)},
      {"curl_slist_free_all", reinterpret_cast<void*>(&curl_slist_free_all)},
  };
  for (const auto& [name, address] : curl)
    if (name == function) return address;
  return nullptr;
}
