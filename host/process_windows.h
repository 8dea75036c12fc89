#pragma once
// Windows only: how the Windows files start other programs.
#include <string>
#include <vector>

// The command line of CreateProcessW that gives every element of argv to the program as one
// argument, by the rules the Microsoft C runtime and CommandLineToArgvW read it with.
std::wstring commandLine(const std::vector<std::string>& argv);

// Starts the program detached, like startDetached, with no window of its own.
bool startHidden(const std::vector<std::string>& argv);
