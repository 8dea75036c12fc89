/*
 * Exercises the code that finds and launches desktop programs by letting it run real child
 * processes against fake ones. The fixture swaps PATH for a folder of its own, so a program exists
 * only if the test planted its script there. A test plants scripts, calls the host function, then
 * reads back the arguments each script wrote to disk. The environment is shared by the whole
 * process, so PATH is put back after each test.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/desktop.h"
#include "host/folders.h"
#include "host/process.h"

namespace fs = std::filesystem;

namespace {

// A folder of stand-in programs that is the whole PATH, each recording its arguments one per line.
class Desktop : public ::testing::Test {
 protected:
  fs::path dir;
  std::string oldPath;

  void SetUp() override {
    // The process id and test name keep test processes running side by side out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("zemrilo-desktop-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    oldPath = getenv("PATH");
    setenv("PATH", (dir / "bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
  }

  void standIn(const std::string& name, const std::string& then = "exit 0") {
    fs::path p = dir / "bin" / name;
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << (dir / (name + ".args")).string() << ".tmp && /bin/mv "
                     << (dir / (name + ".args")).string() << ".tmp " << (dir / (name + ".args")).string() << "\n"
                     << then << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }

  // Polls every 10 ms, 300 times by default, because launched programs may still be running when
  // the host call returns. A program that never ran gives an empty list.
  std::vector<std::string> argsOf(const std::string& name, int waitMs = 3000) {
    fs::path p = dir / (name + ".args");
    for (int i = 0; i < waitMs / 10 && !fs::exists(p); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Looks once without waiting, so a false result means something only after the program has had
  // time to run.
  bool called(const std::string& name) { return fs::exists(dir / (name + ".args")); }
};

TEST_F(Desktop, BrowserIsTheFirstOfTheListFoundOnPath) {
  EXPECT_EQ(edgePath(), "");
  standIn("google-chrome");
  EXPECT_EQ(edgePath(), (dir / "bin" / "google-chrome").string());
  standIn("chromium");
  EXPECT_EQ(edgePath(), (dir / "bin" / "chromium").string());
  standIn("microsoft-edge-stable");
  EXPECT_EQ(edgePath(), (dir / "bin" / "microsoft-edge-stable").string());
}

TEST_F(Desktop, WindowGetsItsArgumentsInOrderWithTheWindowProfile) {
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  standIn("chromium");
  EXPECT_TRUE(openApp("http://127.0.0.1:5/kit?auto=1&job=ab", 1000, 800, true));
  std::vector<std::string> want = {"--app=http://127.0.0.1:5/kit?auto=1&job=ab",
                                   "--user-data-dir=" + (dir / "cache" / "Lumekrastin" / "window").string(),
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-features=Translate",
                                   "--autoplay-policy=no-user-gesture-required",
                                   "--window-size=1000,800"};
  // Chromium refuses to start as root with its sandbox on, so the expected list depends on who
  // runs the test.
  if (geteuid() == 0) want.push_back("--no-sandbox");
  EXPECT_EQ(argsOf("chromium"), want);
  EXPECT_FALSE(called("xdg-open"));
}

TEST_F(Desktop, WithoutBrowserTheAddressOpensInTheDefaultBrowser) {
  standIn("xdg-open");
  EXPECT_FALSE(openApp("http://127.0.0.1:5/", 1400, 900, true));
  EXPECT_EQ(argsOf("xdg-open"), std::vector<std::string>{"http://127.0.0.1:5/"});
}

TEST_F(Desktop, LocalFolderFollowsTheCacheVariableThenHome) {
  setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
  EXPECT_EQ(localDir(), "/somewhere/cache/Lumekrastin");
  unsetenv("XDG_CACHE_HOME");
  std::string fromHome = localDir();
  // A relative value must be ignored, giving the same folder as an unset variable.
  setenv("XDG_CACHE_HOME", "relative/cache", 1);
  EXPECT_EQ(localDir(), fromHome);
  unsetenv("XDG_CACHE_HOME");
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  if (!home.empty()) {
    EXPECT_EQ(localDir(), home + "/.cache/Lumekrastin");
  }
}

TEST_F(Desktop, PathWithSpacesArrivesAsOneArgument) {
  standIn("xdg-open");
  openFile("/tmp/my forms/טופס \"1\".pdf");
  EXPECT_EQ(argsOf("xdg-open"), std::vector<std::string>{"/tmp/my forms/טופס \"1\".pdf"});
}

TEST_F(Desktop, SelectInFolderAsksTheFileManagerWithTheFileAddress) {
  standIn("gdbus");
  standIn("xdg-open");
  selectInFolder("/tmp/a b/גיבוי's.velto");
  std::vector<std::string> args = argsOf("gdbus");
  ASSERT_GE(args.size(), 2u);
  // Each UTF-8 byte outside ASCII is escaped, so ג becomes %D7%92. The apostrophe must become %27
  // because the address itself sits between single quotes.
  EXPECT_EQ(args[args.size() - 2], "['file:///tmp/a%20b/%D7%92%D7%99%D7%91%D7%95%D7%99%27s.velto']");
  // Gives a wrongly started fallback time to leave its record before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(called("xdg-open"));
}

TEST_F(Desktop, SelectInFolderFallsBackToOpeningTheFolder) {
  standIn("gdbus", "exit 1");
  standIn("xdg-open");
  selectInFolder("/tmp/a b/file.velto");
  EXPECT_EQ(argsOf("xdg-open"), std::vector<std::string>{"/tmp/a b"});
}

TEST_F(Desktop, MessageBoxUsesTheFirstProgramThereAndWaitsForIt) {
  // The record is written before the sleep, so only the elapsed time shows that messageBox waited
  // for the program to end.
  standIn("kdialog", "/bin/sleep 0.3");
  standIn("xmessage");
  auto start = std::chrono::steady_clock::now();
  messageBox("התוכנה לא הצליחה להיפתח.");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(argsOf("kdialog"), (std::vector<std::string>{"--title", "Zemrilo", "--msgbox", "התוכנה לא הצליחה להיפתח."}));
  EXPECT_FALSE(called("xmessage"));
}

TEST_F(Desktop, DetachedStartLeavesNoZombie) {
  standIn("xdg-open");
  ASSERT_TRUE(startDetached({"xdg-open", "x"}));
  argsOf("xdg-open");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Any child of ours that ended without being waited for would still be listed here.
  int status;
  // With WNOHANG, a running child would give 0 and a zombie its pid; -1 with ECHILD means this
  // process has no children left.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(startDetached({"no-such-program"}));
}

TEST_F(Desktop, DeadlineKillsTheWholeGroup) {
  fs::path pidFile = dir / "child.pid";
  // The shell puts a sleep in the background and saves its pid. Killing the shell alone would
  // leave that sleep running.
  standIn("hang", "/bin/sleep 300 & echo $! > " + pidFile.string() + "; wait");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runWithDeadline({"hang"}, std::chrono::milliseconds(300)).end, RunEnd::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::ifstream in(pidFile);
  pid_t child = 0;
  in >> child;
  ASSERT_GT(child, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Gone, or a zombie waiting for init: either way it no longer runs.
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  // The third field of the stat file is the process state. If the process is gone, the read fails
  // and the check is skipped.
  std::string pid, name, state;
  if (stat >> pid >> name >> state) {
    EXPECT_EQ(state, "Z") << "the sleeping grandchild is still running";
  }
}

TEST_F(Desktop, RunReportsTheExitCode) {
  standIn("fails", "exit 3");
  RunOutcome run = runWithDeadline({"fails"}, std::chrono::seconds(5));
  EXPECT_EQ(run.end, RunEnd::Exited);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(runWithDeadline({"missing"}, std::chrono::seconds(5)).end, RunEnd::NotStarted);
}

}  // namespace
