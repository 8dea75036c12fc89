#include "host/setup.h"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

void setUpProcess() {
  signal(SIGPIPE, SIG_IGN);
  // Bodies of megabytes come and go on short-lived threads: a fixed threshold gives each its own
  // mapping, returned when freed, where glibc's moving one would leave them in arenas for good.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

// Connection threads leave freed memory in glibc's arenas.
void returnFreeMemory() { malloc_trim(0); }

void endProcess() { _exit(0); }
