#pragma once
#include <string>
#include <vector>

// What the system adds to a browser's command line before it is started, on top of the arguments
// the program gives on every system (Linux: --no-sandbox when running as root).
std::vector<std::string> withBrowserRules(std::vector<std::string> argv);
