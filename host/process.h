#pragma once
#include <chrono>
#include <string>
#include <vector>

// Other programs, started without a shell: argv[0] is looked up on the search path and every
// element reaches the program as one argument.

// Starts the program detached: it is not waited for and leaves no zombie. True when it started.
bool startDetached(const std::vector<std::string>& argv);

// Runs the program with its output discarded and waits at most limit; then it is killed, with
// everything it started. Afterwards nothing of it is left running.
enum class RunEnd { Exited, TimedOut, NotStarted };
struct RunOutcome {
  RunEnd end = RunEnd::NotStarted;
  int exitCode = -1;  // -1 when the program did not exit by itself
};
RunOutcome runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// The full path of a program on the search path, or the empty text.
std::string findOnPath(const std::string& name);
