#pragma once
#include <string>
#include <vector>

// The desktop operations the program needs from its system. None reports a failure, except
// openApp through its result. Every start is detached, leaves no zombie and uses no shell.

// The browser that serves as application window and PDF printer, or the empty text.
std::string edgePath();
// An application window of width by height on the address; with fallback, the default browser
// when no application window could be started. True when an application window was started.
bool openApp(const std::string& address, int width, int height, bool fallback);
void openBrowser(const std::string& address);
void openFile(const std::string& path);
void selectInFolder(const std::string& path);
// A modal message; returns when it is closed.
void messageBox(const std::string& text);

// The browser's command line for one headless PDF run of the page at url into the file temporary,
// with the given profile folder; program first.
std::vector<std::string> pdfCommand(const std::string& browser, const std::string& profile,
                                    const std::string& temporary, const std::string& url);

// The browser's command line for a headless browser kept running for PDF exports with the given
// profile folder, driven only through the two pipes of startPiped; program first.
std::vector<std::string> warmPdfCommand(const std::string& browser, const std::string& profile);
