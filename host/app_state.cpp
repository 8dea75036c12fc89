/*
 * Holds the server's shared state: the token and address carry no lock, while the last request
 * time and the export count each have their own mutex.
 */
#include "host/app_state.h"

#include <mutex>

#include "common/random.h"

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

std::string newToken() { return randomHex(24); }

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
  // A count, not a flag: when one of two overlapping exports ends, 2 becomes 1 and busy() stays
  // true.
  busyCount += amount;
}

bool busy() {
  std::lock_guard<std::mutex> g(busyLock);
  return busyCount > 0;
}
