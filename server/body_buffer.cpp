#include "server/body_buffer.h"

#include <mutex>
#include <utility>

namespace {

// Smaller bodies come from the allocator's own free memory and gain nothing by being kept.
constexpr std::size_t worthKeeping = 256 << 10;

std::mutex lock;
std::string kept;

}  // namespace

std::string bodyBuffer(std::size_t want) {
  std::string out;
  if (want >= worthKeeping) {
    std::lock_guard<std::mutex> hold(lock);
    if (kept.capacity() >= want) out.swap(kept);
  }
  return out;
}

void keepBodyBuffer(std::string&& body) {
  if (body.capacity() < worthKeeping) return;
  body.clear();
  std::lock_guard<std::mutex> hold(lock);
  // Of two at once, the larger one serves more of what comes next.
  if (body.capacity() > kept.capacity()) kept.swap(body);
}

void dropBodyBuffer() {
  std::string gone;
  std::lock_guard<std::mutex> hold(lock);
  gone.swap(kept);
}
