// msedge.exe for the tests under Wine: records each call's arguments, one per line in UTF-8, as a
// new file in the folder "calls" beside itself, read back exactly as Edge reads its command line.
// Asked to print a PDF, it writes a small one of its own at the given path.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

bool writeWhole(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
  return CloseHandle(f) && ok;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 2;
  std::string record;
  std::wstring pdf;
  for (int i = 1; i < argc; i++) {
    record += utf8(argv[i]) + "\n";
    std::wstring arg = argv[i];
    if (arg.rfind(L"--print-to-pdf=", 0) == 0) pdf = arg.substr(15);
  }
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, n);
  folder = folder.substr(0, folder.find_last_of(L'\\')) + L"\\calls";
  CreateDirectoryW(folder.c_str(), nullptr);
  // A name of its own for every call, written whole before it appears.
  std::wstring name = folder + L"\\" + std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(GetCurrentProcessId());
  if (!writeWhole(name + L".tmp", record) || !MoveFileExW((name + L".tmp").c_str(), (name + L".txt").c_str(), 0)) return 3;
  if (!pdf.empty()) {
    std::string page = "%PDF-1.4\n% stand-in\n" + std::string(600, ' ') + "\n%%EOF\n";
    if (!writeWhole(pdf, page)) return 4;
  }
  return 0;
}
