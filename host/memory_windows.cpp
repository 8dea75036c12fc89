// Memory on Windows: large pages need a privilege that a user's program does not hold, so the hint
// is left unanswered.
#include "host/memory.h"

void preferLargePages(void*, std::size_t) {}
