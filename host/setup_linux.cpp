#include "host/setup.h"

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

void setUpProcess() {
  signal(SIGPIPE, SIG_IGN);
  // Every connection and every file takes a descriptor; the soft limit is often far below what
  // the system allows the account.
  struct rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // Bodies of megabytes come and go on short-lived threads: a fixed threshold gives each its own
  // mapping, returned when freed, where glibc's moving one would leave them in arenas for good.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

// Connection threads leave freed memory in glibc's arenas.
void returnFreeMemory() { malloc_trim(0); }

void endProcess() { _exit(0); }
