#pragma once
#include <string>
#include <string_view>

// What a served page says about the copy of the program that serves it.
struct Probe {
  bool found = false;
  std::string version;
  std::string token;
};

// Reads the marks data-app="...", data-version="..." and var TOKEN = "..." (first match of each).
Probe scanPage(std::string_view page);

// Asks the address for its page (3 s in all, at most 8 MiB read) and reads its marks.
Probe running(const std::string& addr);

// Asks the copy at the address to end; the answer is not looked at.
void askToQuit(const std::string& addr, const std::string& token);
