#pragma once
#include <string>

// The desktop operations the program needs from its operating system. None reports a failure,
// except openApp through its result. Every start is detached, leaves no zombie and uses no shell.

// The browser that serves as application window and PDF printer, or the empty text.
std::string edgePath();
// The per-user local (cache) folder of the program, holding the browser profiles.
std::string localDir();
// An application window of width by height on the address; with fallback, the default browser
// when no application window could be started. True when an application window was started.
bool openApp(const std::string& address, int width, int height, bool fallback);
void openBrowser(const std::string& address);
void openFile(const std::string& path);
void selectInFolder(const std::string& path);
// A modal message; returns when it is closed.
void messageBox(const std::string& text);
// True when the program runs as root: the browser then needs --no-sandbox.
bool runningAsRoot();
