#pragma once

// The start sequence: bind the preferred port (or hand over to the running copy, or replace a copy
// of another version, or take a free port), open the window, then serve until the process ends.
void run();

// Opens an application window onto this process's editor page.
void openMain();
