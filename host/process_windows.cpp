// Other programs on Windows: CreateProcessW with an exactly quoted command line and no inherited
// handles; a run under a deadline lives in a job object that ends it with all it started.
#include "host/process.h"
#include "host/process_windows.h"

#include <windows.h>

#include <algorithm>

#include "host/files.h"
#include "host/system_windows.h"

namespace {

// One argument as the C runtime reads it back: backslashes are literal except before a quote,
// where each one and the quote itself need a backslash of their own.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      slashes++;
      continue;
    }
    line.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(2 * slashes, L'\\');
  line += L'"';
}

bool hasExtension(const std::string& name) {
  std::size_t dot = name.find_last_of('.');
  std::size_t slash = name.find_last_of("\\/");
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool isProgram(const std::string& path) {
  auto status = fileStatus(path);
  return status && status->kind == FileStatus::File;
}

struct Started {
  PROCESS_INFORMATION info{};
  bool ok = false;
};

// Starts the program with nothing inherited: no handle of this process (the listening socket
// above all) reaches it.
Started start(const std::vector<std::string>& argv, DWORD flags, bool hidden) {
  Started out;
  // A zero inside an argument would end the command line there.
  if (argv.empty() || std::any_of(argv.begin(), argv.end(), [](const std::string& a) { return a.find('\0') != std::string::npos; }))
    return out;
  std::string path = findOnPath(argv[0]);
  if (path.empty()) return out;
  std::vector<std::string> args = argv;
  args[0] = path;
  std::wstring line = commandLine(args);
  std::wstring program = widen(path);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (hidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    flags |= CREATE_NO_WINDOW;
  }
  out.ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags | CREATE_UNICODE_ENVIRONMENT,
                          nullptr, nullptr, &startup, &out.info) != 0;
  return out;
}

bool startAndLetGo(const std::vector<std::string>& argv, bool hidden) {
  Started s = start(argv, 0, hidden);
  if (!s.ok) return false;
  CloseHandle(s.info.hThread);
  CloseHandle(s.info.hProcess);
  return true;
}

}  // namespace

std::wstring commandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (std::size_t i = 0; i < argv.size(); i++) {
    if (i > 0) line += L' ';
    std::wstring arg = widen(argv[i]);
    // The program's own name is read up to the next quote, without escapes; a path holds no quote.
    if (i == 0) {
      line += L'"' + arg + L'"';
    } else {
      appendQuoted(line, arg);
    }
  }
  return line;
}

std::string findOnPath(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return {};
  if (name.find_first_of("\\/:") != std::string::npos) return isProgram(name) ? name : std::string();
  // Only the folders of PATH: never the working folder, where anyone may have put a program.
  std::string path = environmentValue(L"PATH");
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find(';', at);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(at, end - at);
    at = end + 1;
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
    if (folder.empty()) continue;
    std::string candidate = joinPath(folder, name);
    if (isProgram(candidate)) return candidate;
    if (!hasExtension(name) && isProgram(candidate + ".exe")) return candidate + ".exe";
  }
  return {};
}

bool startDetached(const std::vector<std::string>& argv) { return startAndLetGo(argv, false); }

bool startHidden(const std::vector<std::string>& argv) { return startAndLetGo(argv, true); }

RunOutcome runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return {};
  // Should this process die first, the system ends the job's processes with it.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION rule{};
  rule.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &rule, sizeof rule);
  // Suspended until it is in the job, so that nothing it starts can escape it.
  Started s = start(argv, CREATE_SUSPENDED, true);
  if (!s.ok) {
    CloseHandle(job);
    return {};
  }
  // On a busy machine Wine can refuse a process for a moment after CreateProcessW returns, while
  // the new process is still coming up; Windows takes it at once.
  bool inJob = false;
  for (int tries = 0; tries < 100 && !(inJob = AssignProcessToJobObject(job, s.info.hProcess)); tries++) Sleep(20);
  if (!inJob) {
    TerminateProcess(s.info.hProcess, 1);
    WaitForSingleObject(s.info.hProcess, INFINITE);
    CloseHandle(s.info.hThread);
    CloseHandle(s.info.hProcess);
    CloseHandle(job);
    return {};
  }
  ResumeThread(s.info.hThread);
  CloseHandle(s.info.hThread);
  long long ms = limit.count() < 0 ? 0 : limit.count();
  DWORD wait = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
  RunOutcome out;
  if (WaitForSingleObject(s.info.hProcess, wait) == WAIT_OBJECT_0) {
    DWORD code = 0;
    out.end = RunEnd::Exited;
    out.exitCode = GetExitCodeProcess(s.info.hProcess, &code) ? static_cast<int>(code) : -1;
  } else {
    out.end = RunEnd::TimedOut;
  }
  // Whatever the program left running goes with it.
  TerminateJobObject(job, 1);
  WaitForSingleObject(s.info.hProcess, INFINITE);
  CloseHandle(s.info.hProcess);
  CloseHandle(job);
  return out;
}

// The browser's debugging pipe is given on Windows as inherited handles named on its command line,
// which is not done here: the exports that would use it take the one-process run instead.
Result<PipedProgram> startPiped(const std::vector<std::string>&) {
  return Fault{"start: no program is driven through pipes on Windows"};
}

Failure sendToPiped(const PipedProgram&, std::string_view) { return std::string("write pipe: none"); }

Result<std::size_t> readFromPiped(const PipedProgram&, char*, std::size_t, std::chrono::steady_clock::time_point) {
  return Fault{"read pipe: none"};
}

void endPiped(PipedProgram& program) { program = PipedProgram{}; }

std::uint64_t processId() { return GetCurrentProcessId(); }

bool processRunning(std::uint64_t id) {
  if (id == 0 || id > 0xFFFFFFFFu) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // One that cannot be opened for lack of rights runs all the same.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}
