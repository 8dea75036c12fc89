#include <signal.h>
#include <unistd.h>

#include "host/app_state.h"
#include "host/start.h"

int main() {
  // A window that goes away mid-answer must not end the program.
  signal(SIGPIPE, SIG_IGN);
  setAccessToken(newToken());
  run();
  _exit(0);
}
