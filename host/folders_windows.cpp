// The folders on Windows: the shell's known folders, asked through SHGetKnownFolderPath of
// shell32.dll, which is loaded only when a folder is first needed.
#include "host/folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <mutex>

#include "host/files.h"
#include "host/settings.h"
#include "host/system_windows.h"

namespace {

using GetKnownFolder = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
using FreeTaskMemory = void(WINAPI*)(LPVOID);

// The folder's path, or the empty text when the shell cannot name it.
std::string knownFolder(const KNOWNFOLDERID& id) {
  static GetKnownFolder get = nullptr;
  static FreeTaskMemory release = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    get = reinterpret_cast<GetKnownFolder>(reinterpret_cast<void*>(systemCall(L"shell32.dll", "SHGetKnownFolderPath")));
    release = reinterpret_cast<FreeTaskMemory>(reinterpret_cast<void*>(systemCall(L"ole32.dll", "CoTaskMemFree")));
  });
  if (!get) return {};
  PWSTR path = nullptr;
  std::string out;
  if (get(id, 0, nullptr, &path) == S_OK && path) {
    std::size_t n = 0;
    while (n < 32768 && path[n]) n++;
    out = narrow(std::wstring_view(path, n));
  }
  if (path && release) release(path);
  return out;
}

std::string inBaseOrTemp(const std::string& base) { return joinPath(base.empty() ? tempDir() : base, appID); }

std::string homeDir() {
  std::string home = knownFolder(FOLDERID_Profile);
  return home.empty() ? environmentValue(L"USERPROFILE") : home;
}

}  // namespace

std::string tempDir() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  std::string temp = n > 0 && n <= MAX_PATH ? narrow(std::wstring_view(buffer, n)) : std::string();
  // GetTempPathW ends the folder with a backslash; a root keeps its own.
  while (temp.size() > 3 && (temp.back() == '\\' || temp.back() == '/')) temp.pop_back();
  return temp.empty() ? std::string("C:\\Windows\\Temp") : temp;
}

std::string configDir() { return inBaseOrTemp(knownFolder(FOLDERID_RoamingAppData)); }

std::string localDir() { return inBaseOrTemp(knownFolder(FOLDERID_LocalAppData)); }

std::string documentsDir() {
  std::string documents = knownFolder(FOLDERID_Documents);
  if (!documents.empty()) return documents;
  std::string home = homeDir();
  return joinPath(home.empty() ? tempDir() : home, "Documents");
}
