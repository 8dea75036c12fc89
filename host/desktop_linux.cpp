// The desktop operations on Linux: the browser from PATH, xdg-open, the file manager's D-Bus call,
// and the common message box programs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/desktop.h"
#include "host/process.h"
#include "host/settings.h"

namespace {

std::string env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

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
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool runningAsRoot() { return geteuid() == 0; }

std::string edgePath() {
  for (const char* name : {"microsoft-edge-stable", "microsoft-edge", "chromium", "chromium-browser",
                           "google-chrome-stable", "google-chrome"}) {
    std::string p = findOnPath(name);
    if (!p.empty()) return p;
  }
  return {};
}

std::string localDir() {
  std::string base = env("XDG_CACHE_HOME");
  if (base.empty() && !env("HOME").empty()) base = env("HOME") + "/.cache";
  if (base.empty()) base = env("TMPDIR").empty() ? "/tmp" : env("TMPDIR");
  return base + "/" + std::string(appID);
}

bool openApp(const std::string& address, int width, int height, bool fallback) {
  std::string edge = edgePath();
  if (!edge.empty()) {
    std::vector<std::string> args = {edge,
                                     "--app=" + address,
                                     "--user-data-dir=" + localDir() + "/window",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-features=Translate",
                                     "--autoplay-policy=no-user-gesture-required",
                                     "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
    // Chromium refuses to start as root without it; it is never passed otherwise.
    if (runningAsRoot()) args.push_back("--no-sandbox");
    if (startDetached(args)) return true;
  }
  if (fallback) openBrowser(address);
  return false;
}

void openBrowser(const std::string& address) { startDetached({"xdg-open", address}); }

void openFile(const std::string& path) { startDetached({"xdg-open", path}); }

void selectInFolder(const std::string& path) {
  // The file manager's own call shows the file selected; without one, the folder opens.
  std::thread([path] {
    int status = -1;
    RunEnd end = runWithDeadline({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                                  "--object-path", "/org/freedesktop/FileManager1", "--method",
                                  "org.freedesktop.FileManager1.ShowItems", "['" + fileURI(path) + "']", ""},
                                 std::chrono::seconds(10), &status);
    if (end != RunEnd::Exited || status != 0) {
      size_t slash = path.find_last_of('/');
      openFile(slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash));
    }
  }).detach();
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
    int status = -1;
    if (runWithDeadline(argv, std::chrono::hours(24), &status) == RunEnd::Exited && status != 127) return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}
