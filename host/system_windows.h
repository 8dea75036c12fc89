#pragma once
// Windows only: what the Windows files of the OS layer share: the program's UTF-8 text as the
// UTF-16 text that the wide calls take and back, the system's error texts, and its DLLs.
#include <string>
#include <string_view>

#include <windows.h>

// The UTF-16 form of UTF-8 text; invalid bytes become U+FFFD.
std::wstring widen(std::string_view text);
// The UTF-8 form of UTF-16 text; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);
// The system's own text for an error code of GetLastError or WSAGetLastError, without its line end.
std::string systemText(unsigned long code);
// The value of an environment variable, or the empty text when it is unset.
std::string environmentValue(const wchar_t* name);
// A function of a DLL in the system folder, loaded at first use; a DLL of that name beside the
// program or in the working folder is never taken instead. Null when the system lacks it.
FARPROC systemCall(const wchar_t* dll, const char* name);
