#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include "host/app_state.h"
#include "host/start.h"

int main() {
  // A window that goes away mid-answer must not end the program.
  signal(SIGPIPE, SIG_IGN);
  // Bodies of megabytes come and go on short-lived threads: a fixed threshold gives each its own
  // mapping, returned when freed, where glibc's moving one would leave them in arenas for good.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  setAccessToken(newToken());
  run();
  _exit(0);
}
