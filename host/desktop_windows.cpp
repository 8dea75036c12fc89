// The desktop operations on Windows: Microsoft Edge in application mode, the shell's
// FileProtocolHandler through rundll32, explorer's /select, and MessageBoxW.
#include "host/desktop.h"
#include "host/browser_rules.h"

#include <windows.h>

#include "host/files.h"
#include "host/process.h"
#include "host/process_windows.h"
#include "host/settings.h"
#include "host/system_windows.h"

namespace {

// A program of Windows itself, by its full path: never one found first on PATH.
std::string systemProgram(bool inWindowsFolder, const char* name) {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = inWindowsFolder ? GetWindowsDirectoryW(buffer, MAX_PATH + 1) : GetSystemDirectoryW(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return name;
  return joinPath(narrow(std::wstring_view(buffer, n)), name);
}

void openWithShell(const std::string& target) {
  startHidden({systemProgram(false, "rundll32.exe"), "url.dll,FileProtocolHandler", target});
}

}  // namespace

// Edge on Windows takes the arguments as they are.
std::vector<std::string> withBrowserRules(std::vector<std::string> argv) { return argv; }

std::string edgePath() {
  for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles", L"LocalAppData"}) {
    std::string base = environmentValue(variable);
    if (base.empty()) continue;
    std::string candidate = joinPath(joinPath(joinPath(joinPath(base, "Microsoft"), "Edge"), "Application"), "msedge.exe");
    if (auto status = fileStatus(candidate); status && status->kind != FileStatus::Missing) return candidate;
  }
  return {};
}

void openBrowser(const std::string& address) { openWithShell(address); }

void openFile(const std::string& path) { openWithShell(path); }

void selectInFolder(const std::string& path) { startDetached({systemProgram(true, "explorer.exe"), "/select,", path}); }

void messageBox(const std::string& text) {
  using ShowMessage = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  static const auto show = reinterpret_cast<ShowMessage>(reinterpret_cast<void*>(systemCall(L"user32.dll", "MessageBoxW")));
  if (!show) return;
  // A zero inside a text would end it early: such a text is passed as no text at all.
  std::wstring body = widen(text), caption = widen(appTitle);
  const wchar_t* bodyText = body.find(L'\0') == std::wstring::npos ? body.c_str() : nullptr;
  const wchar_t* captionText = caption.find(L'\0') == std::wstring::npos ? caption.c_str() : nullptr;
  // MB_OK | MB_ICONINFORMATION | MB_RIGHT | MB_RTLREADING: one button, right-to-left Hebrew.
  show(nullptr, bodyText, captionText, 0x00180040);
}
