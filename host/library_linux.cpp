// Libraries on Linux: dlopen by the name of the library's runtime file.
#include "host/library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

const char* fileOf(std::string_view library) {
  if (library == "curl") return "libcurl.so.4";
  return nullptr;
}

}  // namespace

void* libraryFunction(std::string_view library, std::string_view function) {
  const char* file = fileOf(library);
  if (!file) return nullptr;
  // Loaded once and never unloaded: the functions handed out stay valid for the life of the process.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return ::dlsym(handle, std::string(function).c_str());
}
