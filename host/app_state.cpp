#include "host/app_state.h"

#include <sodium.h>

#include <mutex>

namespace {
std::string token;
std::string addr;
std::mutex seenLock;
std::chrono::steady_clock::time_point lastRequest = std::chrono::steady_clock::now();
std::mutex busyLock;
int32_t busyCount = 0;
}  // namespace

const std::string& accessToken() { return token; }
void setAccessToken(std::string t) { token = std::move(t); }
const std::string& listenAddr() { return addr; }
void setListenAddr(std::string a) { addr = std::move(a); }

std::string newToken() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();
  });
  unsigned char bytes[24];
  randombytes_buf(bytes, sizeof bytes);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

void seen() {
  std::lock_guard<std::mutex> g(seenLock);
  lastRequest = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point lastSeen() {
  std::lock_guard<std::mutex> g(seenLock);
  return lastRequest;
}

void setBusy(int32_t amount) {
  std::lock_guard<std::mutex> g(busyLock);
  busyCount += amount;
}

bool busy() {
  std::lock_guard<std::mutex> g(busyLock);
  return busyCount > 0;
}
