#pragma once
#include <chrono>
#include <string>

#include "common/result.h"

// A headless browser kept running for PDF exports while the user is about to make them, so that an
// export does not wait for a browser to start and end. It is reached only through two pipes of this
// program, never through a port, so no other local user can drive it.

// It ends this long after its last use, and with the program.
inline constexpr std::chrono::seconds warmIdleLimit{60};
// A browser that does not answer within this long after its start is given up.
inline constexpr std::chrono::seconds warmStartLimit{10};

// Starts the browser in the background when none runs, and counts as a use. Returns at once.
void warmUp(const std::string& browser, std::chrono::milliseconds idleLimit = warmIdleLimit);

// Prints the page at url into the file temporary through the running browser, starting one when
// none runs, and gives up at the deadline. A failure leaves the export to the one-process run.
Failure printWarm(const std::string& browser, const std::string& url, const std::string& temporary,
                  std::chrono::steady_clock::time_point deadline,
                  std::chrono::milliseconds idleLimit = warmIdleLimit);

// Ends the browser now, if one runs.
void endWarm();

// The process of the running browser, or -1: for tests that watch it end.
long warmProcess();
