/*
 * Calls the data endpoints as plain functions and checks the answer, the files left on disk and
 * the arguments handed to desktop programs. A test builds a request with testRequest, passes it to
 * an endpoint and reads the stored files back with slurp. The DataApi fixture gives each test a
 * temporary home and puts logging scripts first on PATH; calls polls their logs, since a launched
 * program may write after the answer is back. Saves are tied together by the revision that
 * apiState hands out and a later save may send back in its address.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "host/settings.h"
#include "server/data_api.h"
#include "server/frame.h"
#include "host/folders.h"
#include "host/clock.h"
#include "storage/locations.h"
#include "storage/prefs.h"
#include "storage/safe_write.h"
#include "temp_home.h"
#include "tests/cpp/request.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string badBodyText(badBody);
// The messages are compared byte for byte, so rewording one in the server means changing it here
// too.
const std::string saveFailed = "השמירה לא הצליחה";
const std::string notFound = "לא נמצא";
const std::string badLink = "קישור לא תקין";
// The arguments of one ShowItems call: call --session --dest D --object-path P --method M items "".
constexpr std::size_t gdbusArgs = 10;

rapidjson::Document parse(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that gives one. The caller goes on with whatever was parsed.
  EXPECT_FALSE(doc.HasParseError()) << text;
  return doc;
}

// A temporary home with stand-in desktop programs first on PATH that record their arguments.
class DataApi : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(root / "bin");
    fs::create_directories(root / "calls");
    for (const char* tool : {"xdg-open", "gdbus"}) {
      fs::path script = root / "bin" / tool;
      // One line per argument, an empty argument giving an empty line, so lines can be counted as
      // arguments. The log is appended to, so several launches within a test add up.
      std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                            << (root / "calls" / tool).string() << "'\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    // Read once per process: by the next test PATH already starts with the previous test's bin
    // folder, and reading it again would stack up folders that belong to finished tests.
    static const std::string basePath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", ((root / "bin").string() + ":" + basePath).c_str(), 1);
  }

  // The arguments a stand-in received, one per line, once at least `lines` have arrived.
  std::vector<std::string> calls(const char* tool, std::size_t lines) {
    // When the ten seconds run out, the lines that did arrive are returned, so a missing launch
    // shows up as a failed comparison in the test and not as a hang.
    std::vector<std::string> got;
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms)) {
      // The log is read from its start on every round, so the lines of the round before must go or
      // they would be counted twice.
      got.clear();
      std::istringstream text(slurp(root / "calls" / tool));
      for (std::string line; std::getline(text, line);) got.push_back(line);
      if (got.size() >= lines) break;
    }
    return got;
  }

  // Put together by hand because outputDir creates the folder when asked, which would spoil the
  // tests that check whether an endpoint made it.
  fs::path output() const { return root / "docs" / "Zemrilo"; }
  fs::path backups() const { return fs::path(backupDir()); }
  // The backups kept before a replace: every one but the day's own.
  std::vector<std::string> keptBackups() const {
    std::vector<std::string> kept;
    // The iterator throws when the folder does not exist, so this is for use after a save that has
    // written a backup.
    for (const auto& e : fs::directory_iterator(backups())) {
      std::string n = e.path().filename().string();
      if (n != "data-" + localDateKey() + ".json") kept.push_back(n);
    }
    return kept;
  }
  void storeBackup(const std::string& day, const std::string& text) {
    fs::create_directories(backups());
    std::ofstream(backups() / ("data-" + day + ".json"), std::ios::binary) << text;
  }
};

void expectFailure(const ApiResult& got, const std::string& message) {
  EXPECT_EQ(got.kind, ApiResult::Failure) << got.text;
  EXPECT_EQ(got.text, message);
}

TEST_F(DataApi, PingAnswersNothing) { EXPECT_EQ(apiPing(testRequest("GET", "/")).kind, ApiResult::Nothing); }

// The revision that "/api/state" hands out now.
std::uint64_t revision() {
  // Asking for the state does not move the revision, so a test may call this as often as it likes
  // between saves.
  auto doc = parse(apiState(testRequest("GET", "/")).text);
  EXPECT_TRUE(doc.IsObject() && doc.HasMember("rev") && doc["rev"].IsUint64());
  return doc["rev"].GetUint64();
}

TEST_F(DataApi, StateOnAFreshInstallation) {
  ApiResult got = apiState(testRequest("GET", "/"));
  ASSERT_EQ(got.kind, ApiResult::Value);
  // The whole text is compared, which also fixes the order of the members and the absence of white
  // space.
  EXPECT_EQ(got.text, "{\"prefs\":{\"accepted\":false},\"draft\":null,\"data\":null,\"folder\":\"Zemrilo\","
                      "\"version\":\"1.0.0\",\"docs\":\"" + output().string() + "\",\"rev\":" +
                      std::to_string(revision()) + "}");
  EXPECT_TRUE(fs::is_directory(output()));
  // Reading the state makes the output folder but must leave no trace in the configuration.
  EXPECT_FALSE(fs::exists(configDir()));
}

TEST_F(DataApi, StateGivesStoredValuesAndNullForWhatIsNotOneJsonValue) {
  struct Case {
    std::string file;
    std::string want;
  };
  // White space around the value is dropped and the bytes inside are kept, as in "[1, 2]". A file
  // with a second value after the first counts as unreadable here, although a request body may
  // carry trailing text.
  const Case cases[] = {
      {"{\"forms\":[{\"t\":\"טיול\"}],\"cur\":0}", "{\"forms\":[{\"t\":\"טיול\"}],\"cur\":0}"},
      {"\n  [1, 2]\n", "[1, 2]"},
      {"\"text\"", "\"text\""},
      {"{\"a\":1} {\"b\":2}", "null"},
      {"{\"a\":", "null"},
      {"not json", "null"},
      {"", "null"},
  };
  fs::create_directories(configDir());
  for (const auto& c : cases) {
    // The unnamed stream closes at the end of the statement, so the content is on file before the
    // state is asked for.
    std::ofstream(dataPath(), std::ios::binary) << c.file;
    std::ofstream(draftPath(), std::ios::binary) << c.file;
    ApiResult got = apiState(testRequest("GET", "/"));
    ASSERT_EQ(got.kind, ApiResult::Value);
    auto doc = parse(got.text);
    ASSERT_TRUE(doc.IsObject());
    // The closing comma matters: without it a longer value that merely begins with the wanted text
    // would pass.
    EXPECT_NE(got.text.find("\"draft\":" + c.want + ",\"data\":" + c.want + ","), std::string::npos)
        << got.text;
  }
}

// Stored forms that are there but cannot be read are never told as none: the window would start
// empty and its first save would replace them.
TEST_F(DataApi, StateFailsWhileTheStoredFormsCannotBeRead) {
  const std::string unreadable = "קובץ הטפסים שבמחשב לא נקרא. נסו שוב.";
  // A folder under the name of the file: something is there, yet it cannot be read as a file.
  fs::create_directories(dataPath());
  expectFailure(apiState(testRequest("GET", "/")), unreadable);
  fs::remove(dataPath());
  // Root reads a file whatever its permission bits say, so this half would fail when run as root.
  if (geteuid() != 0) {
    std::ofstream(dataPath(), std::ios::binary) << "{\"forms\":[]}";
    fs::permissions(dataPath(), fs::perms::none);
    expectFailure(apiState(testRequest("GET", "/")), unreadable);
    fs::permissions(dataPath(), fs::perms::owner_read | fs::perms::owner_write);
    // The same file with its permissions back is read again, so the failure is not remembered.
    EXPECT_EQ(apiState(testRequest("GET", "/")).kind, ApiResult::Value);
    fs::remove(dataPath());
  }
  // Missing is a first start.
  auto doc = parse(apiState(testRequest("GET", "/")).text);
  EXPECT_TRUE(doc["data"].IsNull());
}

TEST_F(DataApi, AcceptKeepsTheDismissedAnnouncements) {
  Prefs before;
  before.seen = {{"ad-7", true}};
  // A Failure holds a text only when something went wrong, so false means saved.
  ASSERT_FALSE(savePrefs(before));
  EXPECT_EQ(apiAccept(testRequest("POST", "/", "{}")).kind, ApiResult::Nothing);
  auto doc = parse(apiState(testRequest("GET", "/")).text);
  EXPECT_TRUE(doc["prefs"]["accepted"].GetBool());
  EXPECT_TRUE(doc["prefs"]["seen"]["ad-7"].GetBool());
  // Pins the stored form: accepted before seen, one more space of indent for each level and no
  // newline at the end.
  EXPECT_EQ(slurp(prefsPath()), "{\n \"accepted\": true,\n \"seen\": {\n  \"ad-7\": true\n }\n}");
}

TEST_F(DataApi, AcceptThatCannotSaveGivesTheSystemText) {
  // A plain file where the configuration folder's parent belongs makes the creation of the folders
  // fail.
  std::ofstream(root / "config") << "a file in the way";
  ApiResult got = apiAccept(testRequest("GET", "/"));
  EXPECT_EQ(got.kind, ApiResult::Failure);
  EXPECT_NE(got.text, "");
  EXPECT_NE(got.text.find("Not a directory"), std::string::npos) << got.text;
}

TEST_F(DataApi, SaveStoresTheValueAndTheDaysFirstBackup) {
  const std::string first = "{\"forms\":[],\"cur\":\"א\"}";
  // The text after the first JSON value is accepted but not stored, as the comparison with first
  // shows.
  EXPECT_EQ(apiData(testRequest("POST", "/", first + "  trailing text")).kind, ApiResult::Value);
  EXPECT_EQ(slurp(dataPath()), first);
  // The daily backup is named for the local date.
  const fs::path today = backups() / ("data-" + localDateKey() + ".json");
  EXPECT_EQ(slurp(today), first);
  EXPECT_EQ(apiData(testRequest("POST", "/", "[2]")).kind, ApiResult::Value);
  EXPECT_EQ(slurp(dataPath()), "[2]");
  // Only the first save of a day writes the daily backup; the second one changed data.json and
  // left this as it was.
  EXPECT_EQ(slurp(today), first);
  // The temporary is renamed over the real name, so one still lying here would mean that the last
  // step did not happen.
  EXPECT_FALSE(fs::exists(dataPath() + ".tmp"));
}

TEST_F(DataApi, SaveIsTakenOnlyFromTheRevisionLastHandedOut) {
  // Later values are worked out from this one, so the test does not depend on where the count
  // begins.
  const std::uint64_t rev = revision();
  const std::string at = "/api/data?rev=";
  ApiResult got = apiData(testRequest("POST", at + std::to_string(rev), "{\"v\":1}"));
  ASSERT_EQ(got.kind, ApiResult::Value);
  EXPECT_EQ(got.text, "{\"ok\":true,\"rev\":" + std::to_string(rev + 1) + "}");
  EXPECT_EQ(revision(), rev + 1);
  // A window that saves from the document it loaded before that save is refused, and nothing changes.
  for (const std::string& stale : {std::to_string(rev), std::to_string(rev + 2), std::string("x"), std::string("-1")}) {
    // A number ahead of the current one and text that is no plain number are refused just like an
    // old revision. They are not treated as if no revision had been sent.
    got = apiData(testRequest("POST", at + stale, "{\"v\":2}"));
    EXPECT_EQ(got.kind, ApiResult::Failure) << stale;
    EXPECT_EQ(got.status, 409) << stale;
    EXPECT_EQ(got.text, "הטפסים שונו בינתיים בחלון אחר");
    EXPECT_EQ(slurp(dataPath()), "{\"v\":1}");
    EXPECT_EQ(revision(), rev + 1);
  }
  // Callers that send no revision are taken as they come, and move it on too.
  EXPECT_EQ(apiData(testRequest("POST", "/api/data", "{\"v\":3}")).kind, ApiResult::Value);
  // Two saves were accepted since the start, {"v":1} and {"v":3}, hence rev + 2; the four refused
  // ones did not count.
  EXPECT_EQ(revision(), rev + 2);
  EXPECT_EQ(apiData(testRequest("POST", at + std::to_string(rev + 2), "{\"v\":4}")).kind, ApiResult::Value);
  EXPECT_EQ(slurp(dataPath()), "{\"v\":4}");
}

TEST_F(DataApi, ARefusedOrFailedSaveLeavesTheRevision) {
  const std::uint64_t rev = revision();
  // The revision sent is the current one, so it is the broken body alone that stops this save.
  expectFailure(apiData(testRequest("POST", "/api/data?rev=" + std::to_string(rev), "{\"v\":")), badBodyText);
  // A file cannot be renamed over a folder, so the save gets through its checks and fails while
  // writing.
  fs::create_directories(fs::path(dataPath()) / "blocked");
  expectFailure(apiData(testRequest("POST", "/api/data?rev=" + std::to_string(rev), "{}")), saveFailed);
  // While data.json is a folder there is no state to read the revision from.
  fs::remove_all(dataPath());
  EXPECT_EQ(revision(), rev);
}

TEST_F(DataApi, AReplacingSaveFirstKeepsTheDocumentItReplaces) {
  // Nothing to keep yet: the save goes ahead.
  ASSERT_EQ(apiData(testRequest("POST", "/api/data?keep=1", "{\"old\":1}")).kind, ApiResult::Value);
  // Clears the daily backup of the first save, so that what is found below was written by the
  // second save alone.
  fs::remove_all(backups());
  ASSERT_EQ(apiData(testRequest("POST", "/api/data?keep=1", "{\"new\":2}")).kind, ApiResult::Value);
  EXPECT_EQ(slurp(dataPath()), "{\"new\":2}");
  std::vector<std::string> kept = keptBackups();
  ASSERT_EQ(kept.size(), 1u);
  // Cuts "data-" and ".json", five characters each. The rest is the ten of the date, an underscore
  // and six more, 17 in all.
  const std::string day = kept[0].substr(5, kept[0].size() - 10);
  EXPECT_EQ(day.size(), 17u) << day;
  EXPECT_EQ(day.substr(0, 10), localDateKey());
  EXPECT_EQ(day[10], '_');
  EXPECT_EQ(slurp(backups() / kept[0]), "{\"old\":1}");
  // Listed, newest first, and read back like any daily backup.
  ApiResult list = apiBackups(testRequest("GET", "/"));
  // Position 1 is right after the opening bracket, so this is the first entry. The day's own
  // backup, whose name is the bare date, comes after it.
  EXPECT_EQ(list.text.find("{\"day\":\"" + day + "\""), 1u) << list.text;
  ApiResult read = apiBackupRead(testRequest("POST", "/", "{\"day\":\"" + day + "\"}"));
  ASSERT_EQ(read.kind, ApiResult::Value);
  EXPECT_EQ(read.text, "{\"old\":1}");
  // A save without the mark keeps nothing.
  ASSERT_EQ(apiData(testRequest("POST", "/api/data", "{\"newer\":3}")).kind, ApiResult::Value);
  // Still two files: the document kept before the replace and the day's own backup.
  EXPECT_EQ(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()), 2);
}

// A window told there is no document, because data.json holds something else, replaces it only
// after keeping it among the backups; later saves keep nothing more.
TEST_F(DataApi, TheSaveOverADamagedDocumentFirstKeepsIt) {
  fs::create_directories(configDir());
  // The brackets are left open, so the file is not one JSON value and the state tells the window
  // null.
  const std::string damaged = "{\"forms\":[{\"id\":\"a\",\"title\":\"טיול\"";
  std::ofstream(dataPath(), std::ios::binary) << damaged;
  auto doc = parse(apiState(testRequest("GET", "/")).text);
  ASSERT_TRUE(doc["data"].IsNull());
  // The address has no keep mark; the damaged content alone must bring about the extra backup.
  ASSERT_EQ(apiData(testRequest("POST", "/api/data?rev=" + std::to_string(revision()), "{\"forms\":[]}")).kind,
            ApiResult::Value);
  EXPECT_EQ(slurp(dataPath()), "{\"forms\":[]}");
  std::vector<std::string> kept = keptBackups();
  ASSERT_EQ(kept.size(), 1u);
  // The copy holds the exact bytes, broken as they are, so nothing the user had is lost.
  EXPECT_EQ(slurp(backups() / kept[0]), damaged);
  ASSERT_EQ(apiData(testRequest("POST", "/api/data", "{\"forms\":[1]}")).kind, ApiResult::Value);
  EXPECT_EQ(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()), 2);
}

TEST_F(DataApi, AReplacingSaveThatCannotKeepTheOldDocumentReplacesNothing) {
  ASSERT_EQ(apiData(testRequest("POST", "/", "{\"old\":1}")).kind, ApiResult::Value);
  fs::remove_all(backups());
  // With a plain file under that name the backups folder cannot be made, so the old document
  // cannot be kept.
  std::ofstream(backups()) << "a file where the backups folder goes";
  expectFailure(apiData(testRequest("POST", "/api/data?keep=1", "{\"new\":2}")), saveFailed);
  // Keeping comes before replacing. In the other order the old document would be gone by the time
  // the backup failed.
  EXPECT_EQ(slurp(dataPath()), "{\"old\":1}");
}

TEST_F(DataApi, SaveWithoutAReadableBodyChangesNothing) {
  ASSERT_EQ(apiData(testRequest("POST", "/", "{\"v\":1}")).kind, ApiResult::Value);
  // No body, an empty one, one cut short and one that is not JSON get the same answer.
  for (const Request& req : {testRequest("GET", "/"), testRequest("POST", "/", ""), testRequest("POST", "/", "{\"v\":"), testRequest("POST", "/", "nope")}) {
    expectFailure(apiData(req), badBodyText);
    EXPECT_EQ(slurp(dataPath()), "{\"v\":1}");
  }
}

TEST_F(DataApi, FailedSaveReportsItAndWritesNoBackup) {
  fs::create_directories(fs::path(dataPath()) / "blocked");
  expectFailure(apiData(testRequest("POST", "/", "{}")), saveFailed);
  // The daily backup is written only after the save has succeeded; otherwise it would hold a
  // document that was never stored.
  EXPECT_FALSE(fs::exists(backups()));
}

TEST_F(DataApi, SaveOnAFullDiskKeepsThePreviousDocument) {
  const std::string old = "{\"old\":true}";
  ASSERT_EQ(apiData(testRequest("POST", "/", old)).kind, ApiResult::Value);
  // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored the write fails with an error, much as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. The old document
  // takes 12 bytes and fits; the new one takes 1004 and does not.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The answer is kept and checked after the limit is lifted, because the limit holds for the
  // whole process, including a report the test run may write to a file.
  ApiResult got = apiData(testRequest("POST", "/", "[\"" + std::string(1000, 'n') + "\"]"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  expectFailure(got, saveFailed);
  EXPECT_EQ(slurp(dataPath()), old);
}

TEST_F(DataApi, TwoWindowsSavingAtOnceLeaveOneWholeDocument) {
  constexpr int count = 50;
  std::vector<std::string> docs;
  // Each document has its own length and number, from 2000 letters up to 50,853, so a mixture of
  // two, or the tail of a longer one left behind a shorter, equals none of them.
  for (int i = 0; i < count; ++i)
    docs.push_back("{\"forms\":[\"" + std::string(2000 + 997 * i, static_cast<char>('a' + i % 26)) +
                   "\"],\"cur\":" + std::to_string(i) + "}");
  // Sized before the threads start: each writes only its own element, so no lock is needed and
  // nothing moves in memory.
  std::vector<ApiResult> results(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] { results[i] = apiData(testRequest("POST", "/", docs[i])); });
  for (auto& t : threads) t.join();
  // None of them sends a revision, so none may be refused for being late.
  for (const auto& r : results) EXPECT_EQ(r.kind, ApiResult::Value) << r.text;
  const std::set<std::string> sent(docs.begin(), docs.end());
  EXPECT_TRUE(sent.count(slurp(dataPath())));
  // The backup may hold another document than data.json: one comes from the first save of the day,
  // the other from the last.
  EXPECT_TRUE(sent.count(slurp(backups() / ("data-" + localDateKey() + ".json"))));
  EXPECT_FALSE(fs::exists(dataPath() + ".tmp"));
}

TEST_F(DataApi, DraftsSentAtOnceLeaveOneWholeDraft) {
  constexpr int count = 50;
  std::vector<std::string> drafts;
  // Lengths differ by 1013 letters from one draft to the next, so a blend of two cannot pass for a
  // draft that was sent.
  for (int i = 0; i < count; ++i)
    drafts.push_back("[\"" + std::string(5000 + 1013 * i, static_cast<char>('A' + i % 26)) + "\"]");
  std::vector<std::thread> threads;
  std::vector<ApiResult> results(count);
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] { results[i] = apiDraft(testRequest("POST", "/", drafts[i])); });
  for (auto& t : threads) t.join();
  // A draft answers with nothing where a document save answers with a new revision.
  for (const auto& r : results) EXPECT_EQ(r.kind, ApiResult::Nothing) << r.text;
  const std::set<std::string> sent(drafts.begin(), drafts.end());
  EXPECT_TRUE(sent.count(slurp(draftPath())));
}

TEST_F(DataApi, DraftFailuresAnswerTheirOwnText) {
  expectFailure(apiDraft(testRequest("GET", "/")), badBodyText);
  std::ofstream(root / "config") << "a file in the way";
  ApiResult got = apiDraft(testRequest("POST", "/", "{}"));
  EXPECT_EQ(got.kind, ApiResult::Failure);
  // The system's own text comes through here, while a failed document save gives a fixed sentence.
  EXPECT_NE(got.text.find("Not a directory"), std::string::npos) << got.text;
}

TEST_F(DataApi, BackupsListNewestFirstWithSizes) {
  EXPECT_EQ(apiBackups(testRequest("GET", "/")).text, "[]");
  // Stored out of order, so a list in the order of writing would not pass.
  storeBackup("2025-03-02", "[22]");
  storeBackup("2025-03-01", "[1]");
  storeBackup("2025-03-03", "[333]");
  // Three names that come close: one without the .json ending, one without the data- beginning and
  // one with a further ending, as an unfinished write leaves it.
  std::ofstream(backups() / "data-old") << "x";
  std::ofstream(backups() / "notes.json") << "x";
  std::ofstream(backups() / "data-2025-03-04.json.tmp") << "x";
  ApiResult got = apiBackups(testRequest("POST", "/", "{}"));
  ASSERT_EQ(got.kind, ApiResult::Value);
  // The sizes are bytes of the file, so "[333]" counts 5.
  EXPECT_EQ(got.text,
            "[{\"day\":\"2025-03-03\",\"size\":5},{\"day\":\"2025-03-02\",\"size\":4},"
            "{\"day\":\"2025-03-01\",\"size\":3}]");
}

TEST_F(DataApi, BackupsOfAnEmptyFolderIsAnEmptyList) {
  fs::create_directories(backups());
  EXPECT_EQ(apiBackups(testRequest("GET", "/")).text, "[]");
}

TEST_F(DataApi, BackupReadGivesTheBackedUpDocument) {
  storeBackup("2025-03-01", "{\"forms\":[1]}\n");
  // The key is matched without regard to letter case, and the newline at the end of the stored
  // file is not part of the answer.
  ApiResult got = apiBackupRead(testRequest("POST", "/", "{\"DAY\":\"2025-03-01\"}"));
  ASSERT_EQ(got.kind, ApiResult::Value);
  EXPECT_EQ(got.text, "{\"forms\":[1]}");
}

TEST_F(DataApi, BackupReadRefusesWhatIsNotADayOfAnExistingBackup) {
  storeBackup("2025-03-01", "{}");
  // A well-formed name whose content is not JSON, asked for below as 2025-03-09.
  storeBackup("2025-03-09", "not json");
  fs::create_directories(root / "config" / "Lumekrastin" / "x");
  std::ofstream(root / "config" / "Lumekrastin" / "data-2025-03-01.json") << "{}";
  // Wrong shapes of a day, among them a folder step, an Arabic-Indic digit, and five or seven
  // digits after the underscore where six belong. 2025-03-02 is well formed but has no file.
  const char* bodies[] = {
      "{\"day\":\"2025-3-1\"}",     "{\"day\":\"../2025-03-01\"}", "{\"day\":\"2025/03-01\"}",
      "{\"day\":\"2025-03-01/\"}",  "{\"day\":\"2025-03-0\\u0661\"}", "{\"day\":\" 2025-03-01\"}",
      "{\"day\":\"2025-03-02\"}",   "{\"day\":\"2025-03-09\"}",   "{\"day\":5}",
      "{\"day\":\"2025-03-01_12345\"}", "{\"day\":\"2025-03-01-123456\"}", "{\"day\":\"2025-03-01_1234567\"}",
      "{\"day\":\"2025-03-01_../12\"}",
      "{}",                          "[\"2025-03-01\"]",           "",
  };
  // Even a body that cannot be read answers "not found" here, not the bad body text of the other
  // endpoints.
  for (const char* body : bodies) expectFailure(apiBackupRead(testRequest("POST", "/", body)), notFound);
  expectFailure(apiBackupRead(testRequest("GET", "/")), notFound);
}

TEST_F(DataApi, BackupFileWritesTheDocumentUnderANewNumberedName) {
  const std::string doc = "{\"forms\":[{\"t\":\"אישור\"}]}";
  ApiResult first = apiBackupFile(testRequest("POST", "/", "{\"name\":\"גיבוי: יוני\",\"data\":" + doc + "}"));
  ASSERT_EQ(first.kind, ApiResult::Value) << first.text;
  // The colon cannot stand in a name and becomes a space, which joins the space after it, so a
  // single one is left.
  const fs::path one = output() / "גיבוי יוני.velto";
  EXPECT_EQ(parse(first.text)["path"].GetString(), one.string());
  EXPECT_EQ(slurp(one), doc);
  ApiResult second = apiBackupFile(testRequest("POST", "/", "{\"name\":\"גיבוי: יוני\",\"data\":[1]}"));
  // The plain name is taken, so the number 2 goes between the base and the extension.
  const fs::path two = output() / "גיבוי יוני (2).velto";
  EXPECT_EQ(parse(second.text)["path"].GetString(), two.string());
  EXPECT_EQ(slurp(two), "[1]");
  EXPECT_EQ(slurp(one), doc);
  // The file manager is asked to show each new file; its address may be percent-encoded.
  auto shown = calls("gdbus", 2 * gdbusArgs);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "org.freedesktop.FileManager1.ShowItems"), 2);
  std::vector<std::string> files;
  // Of the ten arguments of a call only the one with the file's address contains the extension.
  for (const auto& arg : shown)
    if (arg.find(".velto") != std::string::npos) files.push_back(arg);
  ASSERT_EQ(files.size(), 2u);
  // Each file is shown from a task of its own, so the two calls may come in either order.
  auto numbered = [](const std::string& a) {
    return a.find("(2)") != std::string::npos || a.find("%282%29") != std::string::npos;
  };
  // Exactly one of the two carries the number, so each file was shown once, whichever came first.
  EXPECT_NE(numbered(files[0]), numbered(files[1])) << files[0] << " " << files[1];
}

TEST_F(DataApi, BackupFileWithoutDataIsEmptyAndWithoutNameTakesTheProductName) {
  ApiResult got = apiBackupFile(testRequest("POST", "/", "{}"));
  ASSERT_EQ(got.kind, ApiResult::Value) << got.text;
  // An empty title leaves nothing to build a name from, so the fallback is used.
  const fs::path file = output() / "Zemrilo.velto";
  EXPECT_EQ(parse(got.text)["path"].GetString(), file.string());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  // Waiting for the file manager keeps its task from outliving this test's stand-ins.
  EXPECT_EQ(calls("gdbus", gdbusArgs).size(), gdbusArgs);
}

TEST_F(DataApi, ExportsRefuseUnreadableBodiesAndWriteNothing) {
  // No body, a list instead of an object, a number as the name and a list as the text.
  for (const char* body : {"", "[]", "{\"name\":5}", "{\"name\":\"a\",\"text\":[1]}"}) {
    expectFailure(apiCsv(testRequest("POST", "/", body)), badBodyText);
  }
  for (const char* body : {"", "[]", "{\"name\":true}"}) expectFailure(apiBackupFile(testRequest("POST", "/", body)), badBodyText);
  // Either outcome will do: a refusal may come before or after the folder is made, as long as no
  // file is in it.
  EXPECT_TRUE(!fs::exists(output()) || fs::is_empty(output()));
}

TEST_F(DataApi, CsvStartsWithTheByteOrderMarkAndOpens) {
  ApiResult got = apiCsv(testRequest("POST", "/", "{\"name\":\"רשימה\",\"text\":\"a,b\"}"));
  ASSERT_EQ(got.kind, ApiResult::Value) << got.text;
  const fs::path file = output() / "רשימה.csv";
  EXPECT_EQ(parse(got.text)["path"].GetString(), file.string());
  // The literal is split because a hex escape takes in as many hex digits as follow, and the "a"
  // of "a,b" is one.
  EXPECT_EQ(slurp(file), "\xEF\xBB\xBF" "a,b");
  // Three bytes of byte order mark and three of text.
  EXPECT_EQ(fs::file_size(file), 6u);
  EXPECT_EQ(calls("xdg-open", 1), std::vector<std::string>{file.string()});
}

TEST_F(DataApi, ExportThatCannotBeWrittenLeavesNoFile) {
  std::signal(SIGXFSZ, SIG_IGN);
  // Made beforehand, so that only the writing of the files can fail and the folder can be looked
  // into at the end.
  fs::create_directories(output());
  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Both exports hold more than 100 bytes, so they break off at 16 with part of the content
  // already written.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ApiResult csv = apiCsv(testRequest("POST", "/", "{\"name\":\"big\",\"text\":\"" + std::string(100, 'x') + "\"}"));
  ApiResult backup = apiBackupFile(testRequest("POST", "/", "{\"name\":\"big\",\"data\":\"" + std::string(100, 'x') + "\"}"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  expectFailure(csv, saveFailed);
  expectFailure(backup, saveFailed);
  // The partly written temporary must be gone as well, not just the final name.
  EXPECT_TRUE(fs::is_empty(output()));
}

TEST_F(DataApi, ExportWithoutAnOutputFolderFails) {
  // The output folder cannot be made below a plain file. outputDir ignores that failure, so it has
  // to come out when the export is written.
  std::ofstream(root / "docs") << "a file where Documents should be";
  expectFailure(apiCsv(testRequest("POST", "/", "{\"name\":\"x\",\"text\":\"y\"}")), saveFailed);
  expectFailure(apiBackupFile(testRequest("POST", "/", "{\"name\":\"x\",\"data\":{}}")), saveFailed);
}

TEST_F(DataApi, FolderOpensTheOutputFolderItCreates) {
  EXPECT_EQ(apiFolder(testRequest("GET", "/")).kind, ApiResult::Nothing);
  EXPECT_TRUE(fs::is_directory(output()));
  EXPECT_EQ(calls("xdg-open", 1), std::vector<std::string>{output().string()});
}

TEST_F(DataApi, LinkOpensOnlyHttpsAddresses) {
  for (const char* body : {"{\"url\":\"http://quorvell.example/\"}", "{\"url\":\"HTTPS://quorvell.example/\"}",
                           "{\"url\":\"\"}", "{\"url\":\"https:/x\"}", "{\"url\":\" https://x\"}",
                           "{\"url\":\"file:///etc/passwd\"}", "{}"}) {
    expectFailure(apiLink(testRequest("POST", "/", body)), badLink);
  }
  // A url of the wrong type or a missing body is a fault of the body, so it gets the other
  // message.
  expectFailure(apiLink(testRequest("POST", "/", "{\"url\":3}")), badBodyText);
  expectFailure(apiLink(testRequest("GET", "/")), badBodyText);
  // The prefix alone is enough to be accepted, and the key is again matched without regard to
  // letter case.
  EXPECT_EQ(apiLink(testRequest("POST", "/", "{\"URL\":\"https://\"}")).kind, ApiResult::Nothing);
  EXPECT_EQ(calls("xdg-open", 1), std::vector<std::string>{"https://"});
  // Nothing but the one accepted address reached the browser.
  std::this_thread::sleep_for(300ms);
  // calls returns at once when one line is there, so it is the pause before it that gives a stray
  // launch time to show up.
  EXPECT_EQ(calls("xdg-open", 1).size(), 1u);
}

TEST_F(DataApi, GoSiteOpensTheSiteAndAnswersNoContent) {
  // goSite takes the request and gives a full Response, so its status and body are checked
  // directly instead of through an ApiResult.
  Request put;
  put.method = "PUT";
  Response got = goSite(put);
  EXPECT_EQ(got.status, 204);
  EXPECT_EQ(got.body, "");
  // The address comes from the settings and nothing of the request goes into it.
  EXPECT_EQ(calls("xdg-open", 1), std::vector<std::string>{std::string(siteAddress)});
}

TEST_F(DataApi, AliveAnswersNoContentToAnyMethod) {
  // None of these requests has a body, and the method makes no difference to the answer.
  for (const char* method : {"GET", "POST", "DELETE"}) {
    Request req;
    req.method = method;
    Response got = alive(req);
    EXPECT_EQ(got.status, 204);
    EXPECT_EQ(got.body, "");
  }
}

}  // namespace
