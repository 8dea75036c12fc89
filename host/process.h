#pragma once
#include <chrono>
#include <string>
#include <vector>

// Starts argv[0] (looked up on PATH) with its arguments, detached from the program: it is not
// waited for and leaves no zombie. True when the program could be started.
bool startDetached(const std::vector<std::string>& argv);

// Runs argv in a process group of its own with its output discarded and waits at most limit;
// then the whole group is killed. Afterwards nothing of the group is left running. exitStatus, when
// given, receives the exit code (-1 when the program did not exit by itself).
enum class RunEnd { Exited, TimedOut, NotStarted };
RunEnd runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                       int* exitStatus = nullptr);

// The full path of a program on PATH, or the empty text.
std::string findOnPath(const std::string& name);
