// Memory on Linux: transparent huge pages, asked for by madvise.
#include "host/memory.h"

#include <sys/mman.h>

#include <cstdint>

void preferLargePages(void* start, std::size_t size) {
  constexpr std::uintptr_t huge = 2 << 20;
  std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(start) + huge - 1) & ~(huge - 1);
  std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(huge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
