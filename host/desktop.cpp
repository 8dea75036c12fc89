// The desktop operations that are the same on every system: the browser's arguments for an
// application window and for a headless PDF run, in their order.
#include "host/desktop.h"

#include "host/browser_rules.h"
#include "host/files.h"
#include "host/folders.h"
#include "host/process.h"

// The window's profile folder is separate from the two print profiles, because Chromium lets one
// process at a time use a profile and an export can run while the window is open.
bool openApp(const std::string& address, int width, int height, bool fallback) {
  std::string edge = edgePath();
  if (!edge.empty() && startDetached(withBrowserRules({edge,
                                                       "--app=" + address,
                                                       "--user-data-dir=" + joinPath(localDir(), "window"),
                                                       "--no-first-run",
                                                       "--no-default-browser-check",
                                                       "--disable-features=Translate",
                                                       "--autoplay-policy=no-user-gesture-required",
                                                       "--window-size=" + std::to_string(width) + "," +
                                                           std::to_string(height)})))
    return true;
  // The result stays false even when the default browser is opened instead, so it tells only
  // whether an application window was started.
  if (fallback) openBrowser(address);
  return false;
}

// The virtual time budget lets the page's timers run through up to 8000 ms of virtual time before
// it is printed, which gives its script time to draw. The url is the one argument without a
// switch.
std::vector<std::string> pdfCommand(const std::string& browser, const std::string& profile,
                                    const std::string& temporary, const std::string& url) {
  return withBrowserRules({browser,
                           "--headless=new",
                           "--disable-gpu",
                           "--no-first-run",
                           "--no-pdf-header-footer",
                           "--user-data-dir=" + profile,
                           "--run-all-compositor-stages-before-draw",
                           "--virtual-time-budget=8000",
                           "--print-to-pdf=" + temporary,
                           url});
}

// Names neither an output file nor the page to print: the browser waits on about:blank, and the
// print options that pdfCommand gives as switches are sent later with each print command through
// the pipe.
std::vector<std::string> warmPdfCommand(const std::string& browser, const std::string& profile) {
  return withBrowserRules({browser, "--headless=new", "--disable-gpu", "--no-first-run",
                           "--user-data-dir=" + profile, "--remote-debugging-pipe", "about:blank"});
}
