/*
 * Runs printPDF and exportPDF against shell scripts that stand in for the browser and for
 * xdg-open, inside a temporary home made anew for each test. The scripts note their arguments,
 * process ids or commands in files under that home, and the tests read these back beside the PDFs
 * in the output folder. A script named chromium may be started in two ways: driven through pipes
 * and kept warm for later exports, or as one process per PDF when the warm way fails. A test has
 * to write its script before it exports, and the warm browser has to be ended before the home is
 * deleted.
 */
#include "docout/pdf.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "docout/jobs.h"
#include "docout/warm_pdf.h"
#include "host/desktop.h"
#include "host/app_state.h"
#include "host/settings.h"
#include "tests/cpp/request.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as an empty string, so a missing record shows up as a failed
// comparison and not as an exception.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives one entry per line, and none for a missing file. The scripts print one argument per line,
// so an argument that had been split at a space would show as an extra entry.
std::vector<std::string> readLines(const fs::path& p) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(p));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gone, or a zombie nobody has reaped yet: either way it no longer runs.
bool processEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or ')', so the state letter
  // is looked for two places after the last ')'. In "12 (a) b) Z 1" that finds Z. Text without any
  // ')' counts as still running.
  auto close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z';
}

// Polls 100 times with 20 ms between, so it gives up after about two seconds.
bool waitEnded(pid_t pid) {
  for (int i = 0; i < 100; i++) {
    if (processEnded(pid)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Uses the error-code forms, so a folder that does not exist gives an empty set instead of
// throwing. Tests can therefore ask whether the output folder is empty without first making sure
// it was created. The set also makes comparisons independent of directory order.
std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    out.insert(it->path().filename().string());
  return out;
}

// The stand-in browser's shell lines that find the --print-to-pdf target among the arguments.
const std::string findOut =
    "out=\nfor a in \"$@\"; do case \"$a\" in --print-to-pdf=*) out=\"${a#--print-to-pdf=}\";; esac; done\n";


// A browser driven through its pipes, as Chromium is with --remote-debugging-pipe: it notes every
// start and every command in record, and answers a print with size bytes (an error when negative).
const char* const fakeCdp = R"PY(
import base64, json, os, sys
record, size = sys.argv[1], int(sys.argv[2])
def note(line):
    with open(record, "a") as f:
        f.write(line + "\n")
note("start %d" % os.getpid())
inp, out = os.fdopen(3, "rb", buffering=0), os.fdopen(4, "wb", buffering=0)
def send(m):
    out.write(json.dumps(m).encode() + b"\0")
pending = b""
while True:
    got = inp.read(65536)
    if not got:
        break
    pending += got
    while b"\0" in pending:
        raw, pending = pending.split(b"\0", 1)
        m = json.loads(raw)
        method, mid, session = m["method"], m["id"], m.get("sessionId")
        note(method + " " + json.dumps(m["params"], sort_keys=True))
        answer = {"id": mid, "result": {}}
        if session:
            answer["sessionId"] = session
        if method == "Target.createTarget":
            answer["result"] = {"targetId": "T1"}
        elif method == "Target.attachToTarget":
            answer["result"] = {"sessionId": "S1"}
        elif method == "Page.printToPDF":
            if size < 0:
                answer = {"id": mid, "error": {"code": -32000, "message": "Printing failed"}, "sessionId": session}
            else:
                answer["result"] = {"data": base64.b64encode(b"%" * size).decode()}
        send(answer)
        if method == "Page.navigate":
            send({"method": "Page.loadEventFired", "params": {"timestamp": 1}, "sessionId": session})
        if method == "Browser.close":
            sys.exit(0)
)PY";

}  // namespace

// A temporary home with a folder of stand-in programs as the whole PATH.
class PdfRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must be a writable array, because mkdtemp puts the chosen name in place of the X's.
    char tmpl[] = "/tmp/zemrilo-pdf-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    bin = root / "bin";
    docs = root / "my docs";
    out = docs / "Zemrilo";
    // The output folder itself is left out here: tests that call printPDF directly create it,
    // while those that go through exportPDF do not.
    for (const fs::path& p : {bin, root / "cache", root / "config", docs}) fs::create_directories(p);
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    // With this as the whole PATH, no installed browser can be found through it. The scripts have
    // to call tools such as head and sleep by their full paths for the same reason.
    setenv("PATH", bin.c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    // The export test expects this address at the front of the page URL that the browser is given.
    setListenAddr("127.0.0.1:47958");
    writeScript("xdg-open", "printf '%s\\n' \"$1\" >> \"" + (root / "opened").string() + "\"\n");
  }
  void TearDown() override {
    // A warm browser outlives the export that started it, so it has to go first: it runs from this
    // folder and keeps its profile and records there.
    endWarm();
    setenv("PATH", oldPath.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Replaces a script of the same name, so a test can change the browser's behaviour between
  // exports. The stream is a temporary and closes at the end of its statement; a script still open
  // for writing could not be executed.
  void writeScript(const std::string& name, const std::string& body) {
    fs::path p = bin / name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    chmod(p.c_str(), 0755);
  }
  // A browser that records its arguments, then writes size bytes to its PDF target (none when
  // negative). Asked to be driven through pipes, it ends at once, so exports take the one-process run.
  void browserWriting(int size, const std::string& before = "") {
    // The argument record is overwritten by each one-process run and so shows the latest one. The
    // text in before runs once $out is known but ahead of the writing, which lets a test add a
    // delay or a lock.
    std::string body = "case \"$*\" in *--remote-debugging-pipe*) exit 0;; esac\nprintf '%s\\n' \"$@\" > \"" +
                       (root / "args").string() + "\"\n" + findOut + before;
    // Size 0 still runs the redirection and leaves an empty file, while a negative size leaves no
    // file at all.
    if (size >= 0) body += "/usr/bin/head -c " + std::to_string(size) + " /dev/zero > \"$out\"\n";
    writeScript("chromium", body);
  }
  // A browser that is driven through its pipes and prints size bytes there (an error when
  // negative); asked for a one-process run, it writes oneProcess bytes as browserWriting does.
  void pipedBrowser(int size, int oneProcess = 600) {
    std::ofstream(root / "fake_cdp.py") << fakeCdp;
    browserWriting(oneProcess);
    // The first line is cut off because writeScript puts it back in front of the combined script.
    // The piped branch ends in exec, so the Python program keeps the process id and the open pipes
    // 3 and 4 of the shell it replaces.
    std::string oneRun = readFile(bin / "chromium").substr(std::string("#!/bin/sh\n").size());
    writeScript("chromium", "case \"$*\" in *--remote-debugging-pipe*)\n  printf '%s\\n' \"$@\" > \"" +
                                (root / "warm-args").string() + "\"\n  exec /usr/bin/python3 \"" +
                                (root / "fake_cdp.py").string() + "\" \"" + (root / "cdp").string() + "\" " +
                                std::to_string(size) + "\n;;\nesac\n" + oneRun);
  }
  // Matches only at the start of a line. A prefix ending in a space, such as "start ", keeps out
  // longer words that begin alike.
  std::vector<std::string> cdpLines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : readLines(root / "cdp"))
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  fs::path root, bin, docs, out;
  std::string oldPath;
};

TEST_F(PdfRun, WarmBrowserPrintsThroughItsPipesAndServesTheNextExportToo) {
  pipedBrowser(700);
  fs::create_directories(out);
  for (int i = 0; i < 2; i++) {
    std::string target = (out / ("warm " + std::to_string(i) + ".pdf")).string();
    ASSERT_FALSE(printPDF("http://127.0.0.1:47958/kit?job=abc", target, 10s));
    EXPECT_EQ(fs::file_size(target), 700u);
    EXPECT_FALSE(fs::exists(target + ".part.pdf"));
  }
  // One start line after two exports shows that the second was served by the process the first had
  // left running.
  EXPECT_EQ(cdpLines("start ").size(), 1u);
  EXPECT_FALSE(fs::exists(root / "args")) << "the one-process run ran";
  EXPECT_EQ(cdpLines("Page.navigate ").at(1), "Page.navigate {\"url\": \"http://127.0.0.1:47958/kit?job=abc\"}");
  // The one-process run's page size, backgrounds and bare pages, and a tagged PDF.
  EXPECT_EQ(cdpLines("Page.printToPDF ").at(0),
            "Page.printToPDF {\"displayHeaderFooter\": false, \"generateTaggedPDF\": true, \"preferCSSPageSize\": true, "
            "\"printBackground\": true}");
  // Reached through its pipes only: no port is opened for it, and it has a profile of its own.
  std::vector<std::string> args = readLines(root / "warm-args");
  EXPECT_NE(std::find(args.begin(), args.end(), "--remote-debugging-pipe"), args.end());
  for (const std::string& a : args) EXPECT_EQ(a.find("--remote-debugging-port"), std::string::npos) << a;
  // This profile folder is print-warm, whereas the one-process run uses print, so the two kinds of
  // browser do not share a profile.
  EXPECT_NE(std::find(args.begin(), args.end(), "--user-data-dir=" + (root / "cache" / "Lumekrastin" / "print-warm").string()),
            args.end());
}

TEST_F(PdfRun, WarmBrowserEndsAfterItsIdleTime) {
  pipedBrowser(700);
  // Only lower bounds are read from the clock, so a busy machine cannot fail this: the idle time
  // starts after the call below, and the end is seen no sooner than it happens.
  const auto asked = std::chrono::steady_clock::now();
  warmUp((bin / "chromium").string(), 1s);
  // Starting is not immediate: warmProcess stays negative until there is a process, and up to
  // about ten seconds are allowed for that.
  for (int i = 0; i < 500 && warmProcess() < 0; i++) std::this_thread::sleep_for(20ms);
  long pid = warmProcess();
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 500 && warmProcess() == pid; i++) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(warmProcess(), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 1s) << "ended before its idle time";
  EXPECT_TRUE(waitEnded(static_cast<pid_t>(pid)));
  // The Browser.close line shows that the browser was asked to end through its pipes and not just
  // killed.
  EXPECT_EQ(cdpLines("Browser.close").size(), 1u);
}

TEST_F(PdfRun, FailingWarmBrowserLeavesTheExportToTheOneProcessRun) {
  fs::create_directories(out);
  // A print refused by the browser, and one too short to be a PDF: the same messages and checks.
  for (int size : {-1, 499}) {
    // Size -1 makes the piped print answer with an error, and 499 is one byte below the accepted
    // minimum. In both rounds the 600 bytes of the one-process run must become the result.
    pipedBrowser(size, 600);
    std::error_code ec;
    // Removes the record of the round before, so the arguments read below can only come from this
    // round.
    fs::remove(root / "args", ec);
    std::string target = (out / ("fallback " + std::to_string(size) + ".pdf")).string();
    ASSERT_FALSE(printPDF("http://127.0.0.1:47958/kit?job=abc", target, 10s)) << size;
    EXPECT_EQ(fs::file_size(target), 600u) << size;
    std::vector<std::string> args = readLines(root / "args");
    ASSERT_GE(args.size(), 9u) << size;
    EXPECT_EQ(args[7], "--print-to-pdf=" + target + ".part.pdf") << size;
  }
  // Now the piped print is refused and the one-process run writes only 300 bytes, so nothing is
  // left to fall back on.
  pipedBrowser(-1, 300);
  std::string target = (out / "both fail.pdf").string();
  Failure failed = printPDF("http://127.0.0.1:47958/kit?job=abc", target, 10s);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, pdfFailed);
  EXPECT_FALSE(fs::exists(target + ".part.pdf"));
}

TEST_F(PdfRun, BrowserThatCannotBeDrivenThroughPipesIsNotStartedWarmAgain) {
  browserWriting(600);
  std::string oneRun = readFile(bin / "chromium").substr(std::string("#!/bin/sh\n").size());
  // Each piped start adds a line to the file warm before giving up. The new case comes ahead of
  // the old script text, so that text only serves one-process runs. Three successful exports with
  // a single line mean that the failed way was tried once.
  writeScript("chromium", "case \"$*\" in *--remote-debugging-pipe*) echo warm >> \"" + (root / "warm").string() +
                              "\"; exit 0;; esac\n" + oneRun);
  fs::create_directories(out);
  for (int i = 0; i < 3; i++) ASSERT_FALSE(printPDF("http://x/kit?job=1", (out / (std::to_string(i) + ".pdf")).string(), 10s));
  EXPECT_EQ(readLines(root / "warm").size(), 1u);
}

TEST_F(PdfRun, PassesTheNineArgumentsInOrderEachWhole) {
  browserWriting(600);
  fs::create_directories(out);
  // The name holds a space and Hebrew letters, and the folder above it a space too, so splitting
  // or re-encoding an argument would break the exact comparison below.
  std::string target = (out / "טיול שנתי.pdf").string();
  ASSERT_FALSE(printPDF("http://127.0.0.1:47958/kit?job=abc", target, 10s));

  std::vector<std::string> expected = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + (root / "cache" / "Lumekrastin" / "print").string(),
      "--run-all-compositor-stages-before-draw",
      "--virtual-time-budget=8000",
      "--print-to-pdf=" + target + ".part.pdf",
      "http://127.0.0.1:47958/kit?job=abc",
  };
  // Chromium will not start as root without it, and it is never passed otherwise.
  if (geteuid() == 0) expected.push_back("--no-sandbox");
  EXPECT_EQ(readLines(root / "args"), expected);
  EXPECT_EQ(fs::file_size(target), 600u);
  EXPECT_FALSE(fs::exists(target + ".part.pdf"));
}

TEST_F(PdfRun, AcceptsFromFiveHundredBytesAndDeletesWhatIsShorter) {
  struct Case {
    int size;  // negative: the browser writes nothing
    bool accepted;
  } cases[] = {{-1, false}, {0, false}, {1, false}, {499, false}, {500, true}, {501, true}, {70000, true}};
  fs::create_directories(out);
  for (const Case& c : cases) {
    // The sizes lie on both sides of the limit: 499 must fail and 500 must pass. A refused run may
    // leave neither the target nor the temporary file.
    browserWriting(c.size);
    std::string target = (out / ("size " + std::to_string(c.size) + ".pdf")).string();
    Failure failed = printPDF("http://127.0.0.1:47958/kit?job=x", target, 10s);
    if (c.accepted) {
      EXPECT_FALSE(failed) << c.size << ": " << failed.value_or("");
      EXPECT_EQ(fs::file_size(target), static_cast<std::uintmax_t>(c.size)) << c.size;
    } else {
      ASSERT_TRUE(failed) << c.size;
      EXPECT_EQ(*failed, pdfFailed) << c.size;
      EXPECT_FALSE(fs::exists(target)) << c.size;
    }
    EXPECT_FALSE(fs::exists(target + ".part.pdf")) << c.size;
  }
}

TEST_F(PdfRun, ExitStatusOfTheBrowserIsNotExamined) {
  browserWriting(800, "");
  // The text read back already has its "#!/bin/sh" line and writeScript adds another; the second
  // one is just a comment to the shell. The exit status 3 comes after 800 good bytes were written.
  writeScript("chromium", readFile(bin / "chromium") + "exit 3\n");
  fs::create_directories(out);
  EXPECT_FALSE(printPDF("http://x/kit?job=1", (out / "a.pdf").string(), 10s));
  EXPECT_EQ(fs::file_size(out / "a.pdf"), 800u);
}

TEST_F(PdfRun, LeftoverTemporaryFileDoesNotPassForOutput) {
  browserWriting(-1);
  fs::create_directories(out);
  std::string target = (out / "left.pdf").string();
  // At 5000 bytes the old file would pass the size check, and this browser writes nothing, so
  // success could only come from mistaking the leftover for new output.
  std::ofstream(target + ".part.pdf") << std::string(5000, '%');
  Failure failed = printPDF("http://x/kit?job=1", target, 10s);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, pdfFailed);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(target + ".part.pdf"));
}

TEST_F(PdfRun, WithoutBrowserGivesTheFirstMessageAndTouchesNothing) {
  fs::create_directories(out);
  std::string target = (out / "x.pdf").string();
  // No chromium script is written in this test. The file already at the target must keep its
  // content, which shows that the search for a browser comes before any change on disk.
  std::ofstream(target) << "kept";
  Failure failed = printPDF("http://x/kit?job=1", target, 10s);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, noBrowser);
  EXPECT_EQ(readFile(target), "kept");
  EXPECT_EQ(filesIn(out), std::set<std::string>{"x.pdf"});
}

TEST_F(PdfRun, RenameFailureGivesTheSystemText) {
  browserWriting(600);
  // The target is a directory with something in it, so a file cannot be renamed over it. The
  // system's wording may differ between machines, hence the test only asks for a text that is
  // neither of the fixed messages.
  fs::create_directories(out / "busy.pdf" / "inside");
  Failure failed = printPDF("http://x/kit?job=1", (out / "busy.pdf").string(), 10s);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->empty());
  EXPECT_NE(*failed, pdfFailed);
  EXPECT_NE(*failed, noBrowser);
}

TEST_F(PdfRun, HangingBrowserIsKilledWithItsChildrenAtTheDeadline) {
  fs::path pids = root / "pids";
  // The script starts a sleeping child, notes both process ids, writes 900 bytes, which is enough
  // to be accepted, and then hangs. Killing only the shell would leave the child running.
  writeScript("chromium", findOut + "/bin/sleep 1000 &\necho $! > \"" + pids.string() + ".child\"\necho $$ > \"" +
                              pids.string() + ".self\"\n/usr/bin/head -c 900 /dev/zero > \"$out\"\n/bin/sleep 1000\n");
  fs::create_directories(out);
  std::string target = (out / "hang.pdf").string();

  Failure failed = printPDF("http://x/kit?job=1", target, 800ms);
  ASSERT_TRUE(failed);
  // A run cut off at the deadline gives no PDF, even when something was already written.
  EXPECT_EQ(*failed, pdfFailed);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(target + ".part.pdf"));

  pid_t self = std::stoi(readFile(pids.string() + ".self"));
  pid_t child = std::stoi(readFile(pids.string() + ".child"));
  EXPECT_TRUE(waitEnded(self)) << "browser still runs";
  EXPECT_TRUE(waitEnded(child)) << "browser's child still runs";
  // The checks above do not stop the test when they fail, so these calls are reached either way
  // and no sleeping process stays for 1000 seconds. For a process already gone, kill merely
  // returns an error.
  kill(child, SIGKILL);
  kill(self, SIGKILL);
}

TEST_F(PdfRun, ExportWithoutBrowserWritesNothingAndEndsNotBusy) {
  // The count is compared with its earlier value because jobs made by other tests in the same
  // process may still be there.
  std::size_t before = jobCount();
  ApiResult r = exportPDF(testRequest("POST", "/api/pdf", "{\"name\":\"טיול\",\"data\":{},\"parts\":[]}"), 5s);
  EXPECT_EQ(r.kind, ApiResult::Failure);
  EXPECT_EQ(r.text, noBrowser);
  EXPECT_TRUE(filesIn(out).empty());
  EXPECT_FALSE(busy());
  // The job stays behind like every other.
  EXPECT_EQ(jobCount(), before + 1);
}

TEST_F(PdfRun, UnreadableBodyAnswersBadBodyBeforeAnythingElse) {
  browserWriting(600);
  // In turn: no text, a list instead of an object, a name that is no string, a part that is no
  // string, and parts that are no list. Leaving out data or parts is allowed, as later tests do.
  for (std::string body : {"", "[]", "{\"name\":1}", "{\"name\":\"a\",\"parts\":[2]}", "{\"name\":\"a\",\"parts\":\"x\"}"}) {
    std::size_t before = jobCount();
    ApiResult r = exportPDF(testRequest("POST", "/api/pdf", body), 5s);
    EXPECT_EQ(r.kind, ApiResult::Failure) << body;
    EXPECT_EQ(r.text, badBody) << body;
    EXPECT_EQ(jobCount(), before) << body;
  }
  // A working browser was available, so the missing argument record means that the body was
  // refused before any one-process run.
  EXPECT_FALSE(fs::exists(root / "args"));
  EXPECT_TRUE(filesIn(out).empty());
  EXPECT_FALSE(busy());
}

TEST_F(PdfRun, ExportRunsTheBrowserOnTheJobsPageWithoutAutoAndOpensTheFile) {
  browserWriting(700);
  // The job's data is compared with this text character by character, so it has to be stored just
  // as it was sent and not parsed and written anew.
  const std::string raw = "{\"form\":{\"title\":\"טיול\"},\"personal\":true}";
  ApiResult r = exportPDF(testRequest("POST", "/api/pdf", "{\"name\":\"טיול\",\"data\":" + raw + ",\"parts\":[\"q\"]}"), 10s);
  ASSERT_EQ(r.kind, ApiResult::Value) << r.text;
  std::string target = (out / "טיול.pdf").string();
  EXPECT_EQ(r.text, "{\"path\":\"" + target + "\"}");
  EXPECT_EQ(fs::file_size(target), 700u);
  EXPECT_EQ(filesIn(out), std::set<std::string>{"טיול.pdf"});

  std::vector<std::string> args = readLines(root / "args");
  ASSERT_GE(args.size(), 9u);
  const std::string prefix = "http://127.0.0.1:47958/kit?job=";
  ASSERT_EQ(args[8].rfind(prefix, 0), 0u) << args[8];
  // Everything behind "job=" is taken as the job's id, so no further parameter may follow it in
  // the URL.
  auto job = getJob(args[8].substr(prefix.size()));
  ASSERT_TRUE(job);
  EXPECT_EQ(job->Data, raw);
  EXPECT_EQ(job->Parts, "[\"q\"]");

  // The opener may still be at work when exportPDF returns, so its record is awaited for up to
  // about five seconds.
  for (int i = 0; i < 200 && !fs::exists(root / "opened"); i++) std::this_thread::sleep_for(25ms);
  EXPECT_EQ(readLines(root / "opened"), std::vector<std::string>{target});
  EXPECT_FALSE(busy());
}

TEST_F(PdfRun, HangingExportIsBusyWhileItRunsAndNotAfter) {
  fs::path started = root / "started";
  writeScript("chromium", "echo x > \"" + started.string() + "\"\n/bin/sleep 1000 &\n/bin/sleep 1000\n");
  // The export needs a thread of its own so that busy can be asked in the middle of it. If an
  // assertion below ends the test early, the future's destructor still waits for the export, and
  // the folder is not removed under it.
  auto run = std::async(std::launch::async,
                        [] { return exportPDF(testRequest("POST", "/api/pdf", "{\"name\":\"x\",\"data\":null,\"parts\":[]}"), 1500ms); });
  // Waits for the script's own sign of life, as busy has to be read while a browser is surely
  // running.
  for (int i = 0; i < 200 && !fs::exists(started); i++) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(started));
  EXPECT_TRUE(busy());
  ApiResult r = run.get();
  EXPECT_EQ(r.kind, ApiResult::Failure);
  EXPECT_EQ(r.text, pdfFailed);
  EXPECT_FALSE(busy());
  // Neither the reserved name nor the temporary file is left behind.
  EXPECT_TRUE(filesIn(out).empty());
}

TEST_F(PdfRun, FailedExportLeavesNoReservedNameBehind) {
  browserWriting(499);
  ApiResult r = exportPDF(testRequest("POST", "/api/pdf", "{\"name\":\"small\"}"), 5s);
  EXPECT_EQ(r.text, pdfFailed);
  EXPECT_TRUE(filesIn(out).empty());
  // The next export of the title takes the plain name again.
  browserWriting(500);
  r = exportPDF(testRequest("POST", "/api/pdf", "{\"name\":\"small\"}"), 5s);
  // A name still reserved by the failed export would have turned this one into "small (2).pdf".
  EXPECT_EQ(r.text, "{\"path\":\"" + (out / "small.pdf").string() + "\"}");
  EXPECT_FALSE(busy());
}

TEST_F(PdfRun, SecondExportOfOneTitleIsNumberedWithItsOwnTemporaryFile) {
  fs::path temps = root / "temps";
  // Adds each run's temporary path to a list; the ordinary argument record would keep only the
  // last run.
  browserWriting(600, "printf '%s\\n' \"$out\" >> \"" + temps.string() + "\"\n");
  for (int i = 0; i < 2; i++) {
    ApiResult r = exportPDF(testRequest("POST", "/api/pdf", "{\"name\":\"X\",\"data\":{}}"), 10s);
    ASSERT_EQ(r.kind, ApiResult::Value) << r.text;
  }
  // Each run wrote a temporary of its own in the output folder, and none of them stays.
  std::vector<std::string> written = readLines(temps);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_NE(written[0], written[1]);
  for (const auto& t : written) EXPECT_EQ(fs::path(t).parent_path(), out) << t;
  EXPECT_EQ(filesIn(out), (std::set<std::string>{"X.pdf", "X (2).pdf"}));
  EXPECT_EQ(fs::file_size(out / "X (2).pdf"), 600u);
}

TEST_F(PdfRun, NameWithNothingUsableTakesTheProductName) {
  browserWriting(600);
  // What is left of this name without its special characters is only spaces and dots, so the file
  // is called Zemrilo.pdf.
  ApiResult r = exportPDF(testRequest("POST", "/api/pdf", "{\"name\":\"<>:?* . .\"}"), 10s);
  EXPECT_EQ(r.text, "{\"path\":\"" + (out / "Zemrilo.pdf").string() + "\"}");
}

TEST_F(PdfRun, TwoExportsOfOneTitleAtOnceGiveTwoFiles) {
  // Like Chromium, the stand-in writes nothing when another run holds the profile.
  std::string lock = (root / "cache" / "profile.lock").string();
  // Making a directory either succeeds or fails in one step, so it serves as the lock. It is held
  // for half a second, and a second run in that time would exit without output and fail its
  // export. Two good files therefore show that the browser runs did not overlap.
  browserWriting(600, "/bin/mkdir \"" + lock + "\" || exit 0\n/bin/sleep 0.5\n/bin/rmdir \"" + lock + "\"\n");
  auto one = std::async(std::launch::async, [] { return exportPDF(testRequest("POST", "/api/pdf", "{\"name\":\"יחד\"}"), 10s); });
  auto two = std::async(std::launch::async, [] { return exportPDF(testRequest("POST", "/api/pdf", "{\"name\":\"יחד\"}"), 10s); });
  ApiResult a = one.get(), b = two.get();
  ASSERT_EQ(a.kind, ApiResult::Value) << a.text;
  ASSERT_EQ(b.kind, ApiResult::Value) << b.text;
  EXPECT_NE(a.text, b.text);
  // Which of the two exports gets the plain name depends on timing, so the test compares the set
  // of files and not the single answers.
  EXPECT_EQ(filesIn(out), (std::set<std::string>{"יחד.pdf", "יחד (2).pdf"}));
  EXPECT_EQ(fs::file_size(out / "יחד.pdf"), 600u);
  EXPECT_EQ(fs::file_size(out / "יחד (2).pdf"), 600u);
  EXPECT_FALSE(busy());
}
