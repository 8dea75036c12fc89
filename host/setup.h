#pragma once

// The process as a whole: what is set once at start, what is done now and then, and its end.

// Set before anything else runs: a window that goes away mid-answer must not end the program, and
// large request bodies must go back to the system once freed.
void setUpProcess();

// Hands the memory that finished threads left behind back to the system.
void returnFreeMemory();

// Ends the process at once: there is nothing to flush, every save is already renamed into place.
[[noreturn]] void endProcess();
