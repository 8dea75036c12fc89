#pragma once
#include <chrono>
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include "common/result.h"

// Other programs, started without a shell: argv[0] is looked up on the search path and every
// element reaches the program as one argument.

// Starts the program detached: it is not waited for and leaves no zombie. True when it started.
bool startDetached(const std::vector<std::string>& argv);

// Runs the program with its output discarded and waits at most limit; then it is killed, with
// everything it started. Afterwards nothing of it is left running, and it never outlives this
// process, even one that is killed.
enum class RunEnd { Exited, TimedOut, NotStarted };
struct RunOutcome {
  RunEnd end = RunEnd::NotStarted;
  int exitCode = -1;  // -1 when the program did not exit by itself
};
RunOutcome runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// The full path of a program on the search path, or the empty text.
std::string findOnPath(const std::string& name);

// A program that talks with this one over a channel of its own that no other process can reach: it
// reads what is sent on its descriptor 3 and writes its answers on descriptor 4, as Chromium does
// with --remote-debugging-pipe. Where such a channel cannot be given, starting fails.
struct PipedProgram {
  std::intptr_t process = -1;  // the system's handle of the process
  std::intptr_t toProgram = -1;    // what this program writes to
  std::intptr_t fromProgram = -1;  // what it reads from; the same channel may serve both
};
Result<PipedProgram> startPiped(const std::vector<std::string>& argv);
// Sends all the bytes.
Failure sendToPiped(const PipedProgram& program, std::string_view bytes);
// Reads what the program has written, waiting at most until the deadline: at least one byte, or
// 0 once the program has closed its end.
Result<std::size_t> readFromPiped(const PipedProgram& program, char* into, std::size_t room,
                                  std::chrono::steady_clock::time_point deadline);
// Ends the program with everything it started, and closes the pipes.
void endPiped(PipedProgram& program);
// This process's identifier, and whether a process of some identifier is running.
std::uint64_t processId();
bool processRunning(std::uint64_t id);
