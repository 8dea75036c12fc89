// Starting programs on Windows: the command line gives every argument back whole, and a run under
// a deadline ends with all it started.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/folders.h"
#include "host/process.h"
#include "host/process_windows.h"
#include "host/system_windows.h"

namespace {

// The arguments as a program started with the line reads them (Edge and the C runtime alike).
std::vector<std::string> readBack(const std::wstring& line) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
  std::vector<std::string> out;
  for (int i = 0; i < argc; i++) out.push_back(narrow(argv[i]));
  // CommandLineToArgvW gives the array and its strings as one block for LocalFree, so the
  // arguments are copied out first.
  LocalFree(argv);
  return out;
}

std::string selfPath() {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return narrow(std::wstring(buffer, n));
}

}  // namespace

TEST(CommandLine, EveryArgumentComesBackWhole) {
  const std::vector<std::string> args = {
      "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
      "plain",
      "",
      "with space",
      "tab\there",
      "say \"hi\"",
      "\"",
      "ends\\",
      "C:\\a b\\",
      "C:\\a b\\\\",
      "back\\\\\"quote",
      "\\\\server\\share\\file",
      "--print-to-pdf=C:\\users\\u\\Documents\\Zemrilo\\אישור טיול (2).pdf.part.pdf",
      "a\\\\b c",
      "\" & calc.exe & \"",
  };
  EXPECT_EQ(readBack(commandLine(args)), args);
}

// The program is quoted even without a space in its path; the other arguments here have nothing
// that needs quotes and go in as they are.
TEST(CommandLine, PlainArgumentsStayUnquoted) {
  EXPECT_EQ(commandLine({"C:\\x\\rundll32.exe", "url.dll,FileProtocolHandler", "https://example.com/a?b=c"}),
            L"\"C:\\x\\rundll32.exe\" url.dll,FileProtocolHandler https://example.com/a?b=c");
}

TEST(FindOnPath, FindsProgramsOnPathWithOrWithoutTheirExtension) {
  std::string cmd = findOnPath("cmd");
  ASSERT_FALSE(cmd.empty());
  EXPECT_EQ(findOnPath("cmd.exe"), cmd);
  // A full path is accepted too and comes back unchanged.
  EXPECT_EQ(findOnPath(cmd), cmd);
  EXPECT_EQ(findOnPath("no-such-program-here"), "");
  EXPECT_EQ(findOnPath(""), "");
}

TEST(RunWithDeadline, GivesTheExitCode) {
  // The 30 seconds are only a limit; cmd ends at once with code 7.
  RunOutcome run = runWithDeadline({"cmd.exe", "/c", "exit 7"}, std::chrono::seconds(30));
  EXPECT_EQ(run.end, RunEnd::Exited);
  EXPECT_EQ(run.exitCode, 7);
  // A program that can't be started has an outcome of its own, apart from any exit code.
  EXPECT_EQ(runWithDeadline({"no-such-program-here"}, std::chrono::seconds(1)).end, RunEnd::NotStarted);
}

// Run as a child of the test below: starts a grandchild (this same test with "sleep") and waits.
TEST(Child, DISABLED_Sleeps) {
  // The same test plays two roles, chosen by a variable that children inherit. The parent sets it
  // to "sleep" before starting the grandchild; otherwise each process would start yet another.
  std::string mode = std::getenv("ZEMRILO_CHILD") ? std::getenv("ZEMRILO_CHILD") : "";
  if (mode == "parent") {
    SetEnvironmentVariableW(L"ZEMRILO_CHILD", L"sleep");
    ASSERT_TRUE(startDetached({selfPath(), "--gtest_also_run_disabled_tests", "--gtest_filter=Child.DISABLED_Sleeps"}));
  } else {
    std::string marks = std::getenv("ZEMRILO_MARKS");
    // The file's name is the grandchild's process id, which is how the test below learns whom to
    // look for.
    Failure f = writeFlushed(joinPath(marks, std::to_string(GetCurrentProcessId())), "");
    ASSERT_FALSE(f) << *f;
  }
  // Longer than the 8 second deadline and the 30 second check below, so neither process ends by
  // itself in that time.
  Sleep(60000);
}

TEST(RunWithDeadline, EndsTheProgramAndWhatItStartedWhenTheTimeIsUp) {
  std::string marks = joinPath(tempDir(), "zemrilo-marks-" + std::to_string(GetCurrentProcessId()));
  ASSERT_FALSE(makeFolders(marks));
  SetEnvironmentVariableW(L"ZEMRILO_CHILD", L"parent");
  SetEnvironmentVariableA("ZEMRILO_MARKS", marks.c_str());
  auto t0 = std::chrono::steady_clock::now();
  // The 8 seconds must be enough for both processes to start and for the mark to be written, or
  // the count of marks below fails.
  RunOutcome run = runWithDeadline({selfPath(), "--gtest_also_run_disabled_tests", "--gtest_filter=Child.DISABLED_Sleeps"},
                                   std::chrono::seconds(8));
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(run.end, RunEnd::TimedOut);
  // A run that was cut off has no exit code of its own and reports -1.
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_LT(took, std::chrono::seconds(30));
  std::vector<std::string> pids = folderNames(marks);
  ASSERT_EQ(pids.size(), 1u) << "the grandchild never started";
  // The grandchild may be gone already, and then there may be nothing to open, which counts as
  // ended. If it opens, the wait allows 5 seconds for it to finish; SYNCHRONIZE is the right that
  // waiting needs.
  HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pids[0])));
  if (grandchild) {
    EXPECT_EQ(WaitForSingleObject(grandchild, 5000), WAIT_OBJECT_0) << "the grandchild is still running";
    CloseHandle(grandchild);
  }
  (void)removeFile(joinPath(marks, pids[0]));
  RemoveDirectoryA(marks.c_str());
}
