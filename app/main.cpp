/*
 * Prepares the process and sets its access token before serving starts.
 */
#include "app/start.h"
#include "host/app_state.h"
#include "host/setup.h"

int main() {
  setUpProcess();
  setAccessToken(newToken());
  run();
  endProcess();
}
