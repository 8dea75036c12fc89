#pragma once
#include <chrono>

// The start sequence: bind the preferred port (or hand over to the running copy, or replace a copy
// of another version, or take a free port), open the window, then serve until the process ends.
void run();

// Opens an application window onto this process's editor page.
void openMain();

// Wakes every tick; returns (so the caller can end the process) once more than idle has passed since
// the last request and no export is running. The program passes its constants; tests pass short ones.
void watchWindows(std::chrono::milliseconds tick, std::chrono::milliseconds idle);
