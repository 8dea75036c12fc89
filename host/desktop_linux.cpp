// The desktop operations on Linux: the browser from PATH, xdg-open, the file manager's D-Bus call,
// and the common message box programs.
#include "host/desktop.h"
#include "host/browser_rules.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "host/files.h"
#include "host/process.h"
#include "host/settings.h"

namespace {

std::string fileURI(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The loop variable is unsigned so that bytes above 127 give an index from 0 to 15; a space
      // (0x20) gives "%20".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

// Chromium refuses to start as root without it; the sandbox is never weakened otherwise.
std::vector<std::string> withBrowserRules(std::vector<std::string> argv) {
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  return argv;
}

// The order is the preference: the first name found on PATH wins, and empty text means none was
// found.
std::string edgePath() {
  for (const char* name : {"microsoft-edge-stable", "microsoft-edge", "chromium", "chromium-browser",
                           "google-chrome-stable", "google-chrome"}) {
    std::string p = findOnPath(name);
    if (!p.empty()) return p;
  }
  return {};
}

void openBrowser(const std::string& address) { startDetached({"xdg-open", address}); }

void openFile(const std::string& path) { startDetached({"xdg-open", path}); }

void selectInFolder(const std::string& path) {
  // The file manager's own call shows the file selected; without one, the folder opens.
  try {
    // The call may take up to ten seconds, so it runs on its own thread. That thread outlives this
    // function and therefore holds its own copy of the path.
    std::thread([path] {
      RunOutcome run = runWithDeadline({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                                        "--object-path", "/org/freedesktop/FileManager1", "--method",
                                        "org.freedesktop.FileManager1.ShowItems", "['" + fileURI(path) + "']", ""},
                                       std::chrono::seconds(10));
      if (run.end != RunEnd::Exited || run.exitCode != 0) openFile(parentFolder(path));
    }).detach();
  } catch (...) {
    // Reached when no thread can be started, which std::thread reports by throwing.
    openFile(parentFolder(path));
  }
}

void messageBox(const std::string& text) {
  const std::string title(appTitle);
  const std::vector<std::vector<std::string>> tries = {
      {"zenity", "--info", "--no-markup", "--title=" + title, "--text=" + text},
      {"kdialog", "--title", title, "--msgbox", text},
      {"xmessage", "-center", text},
  };
  for (const auto& argv : tries) {
    if (findOnPath(argv[0]).empty()) continue;
    RunOutcome run = runWithDeadline(argv, std::chrono::hours(24));
    // Exit code 127 is the shell's convention for a command that could not be run, so the next
    // program is tried. Other codes count as shown, so the user doesn't get the same message
    // twice.
    if (run.end == RunEnd::Exited && run.exitCode != 127) return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}
