/*
 * Exercises the table of print jobs and the two request handlers built on it. The first tests add
 * jobs with addJob or addJobAt and read them back with getJob; later ones go through kitRoute,
 * which turns a job into a page, and apiPrint, which turns a request body into a job and opens a
 * window on it. The functions take no table argument, so jobs added by one test can still be there
 * in the next one of the same process; tests therefore compare counts before and after, or choose
 * their own times. PrintWindow puts shell scripts in place of the browser and reads back the
 * arguments they received.
 */
#include "docout/jobs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/app_state.h"
#include "tests/cpp/request.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The query is passed without its question mark; an empty one asks for the bare path, with no
// question mark at all.
Request kitRequest(const std::string& query) {
  return testRequest("GET", query.empty() ? "/kit" : "/kit?" + query);
}

// Uppercase digits fail too, so a change of letter case in newID shows up here.
bool isJobID(const std::string& id) {
  if (id.size() != 20) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Names are compared exactly, including letter case. An absent header gives an empty string, which
// then fails the comparison with the expected value.
std::string header(const Response& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return {};
}

// A file that cannot be opened gives an empty string and no error, which is what lets
// waitForRecord return an empty list after its time is up.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(NewID, IsTwentyLowercaseHexDigitsAndFreshEachTime) {
  std::set<std::string> seenIDs;
  for (int i = 0; i < 2000; i++) {
    std::string id = newID();
    ASSERT_TRUE(isJobID(id)) << id;
    seenIDs.insert(id);
  }
  // The set swallows duplicates, so a single repeated id would leave it with fewer than 2000
  // entries.
  EXPECT_EQ(seenIDs.size(), 2000u);
}

TEST(NewID, UsesEveryHexDigitInBothNibbles) {
  // A digit table cut short or a nibble dropped shows up as digits that never appear.
  std::set<char> high, low;
  // 500 ids of ten bytes give 5000 samples for each nibble position, so a digit absent by mere
  // chance is practically impossible.
  for (int i = 0; i < 500; i++) {
    std::string id = newID();
    // Two characters make one byte: even positions hold the high nibble and odd ones the low
    // nibble.
    for (size_t j = 0; j < id.size(); j += 2) {
      high.insert(id[j]);
      low.insert(id[j + 1]);
    }
  }
  EXPECT_EQ(high.size(), 16u);
  EXPECT_EQ(low.size(), 16u);
}

TEST(JobTable, KeepsDataBytesAndPartsExactlyAndHandsOutCopies) {
  // The uneven spacing and the number 2.50 would not survive parsing and writing out again, so
  // equality below proves that the text is stored as it came.
  const std::string raw = "{ \"form\" : {\"title\":\"</script>\"} ,\"x\":[1, 2.50]}";
  const std::string parts = "[\"a\", \"ב\"]";
  std::string id = addJob(raw, parts);
  ASSERT_TRUE(isJobID(id));

  auto first = getJob(id);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Data, raw);
  EXPECT_EQ(first->Parts, parts);

  // Writing to the returned job and then loading it again shows that the caller holds a copy and
  // not a reference into the table.
  first->Data = "changed";
  first->Parts = "[]";
  auto second = getJob(id);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Data, raw);
  EXPECT_EQ(second->Parts, parts);
}

TEST(JobTable, AbsentDataAndPartsStayAbsent) {
  std::string id = addJob(std::nullopt, std::nullopt);
  auto job = getJob(id);
  ASSERT_TRUE(job);
  EXPECT_FALSE(job->Data);
  EXPECT_FALSE(job->Parts);

  // An empty list is a value of its own and must not be folded into an absent one.
  auto empty = getJob(addJob(std::string("null"), std::string("[]")));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Parts, "[]");
}

TEST(JobTable, PastItsTotalSizeTheOldestJobsMakeRoomAndTheNewestAlwaysStays) {
  using namespace std::chrono_literals;
  // Explicit times one second apart fix which job is the oldest, however fast the loop runs.
  const auto t0 = std::chrono::system_clock::now();
  const std::string forty(40 << 20, 'x');
  std::vector<std::string> ids;
  // Six jobs of 40 MiB fit in the table; the next ones push out the oldest.
  for (int i = 0; i < 9; i++) ids.push_back(addJobAt(forty, std::nullopt, t0 + std::chrono::seconds(i)));
  // Nine jobs make 360 MiB. Dropping the three oldest leaves six, or 240 MiB; seven would be 280
  // MiB.
  EXPECT_FALSE(getJob(ids[0]));
  EXPECT_FALSE(getJob(ids[1]));
  EXPECT_FALSE(getJob(ids[2]));
  for (int i = 3; i < 9; i++) EXPECT_TRUE(getJob(ids[i])) << i;
  // Parts count as much as data.
  std::string parts = "[\"" + std::string((100 << 20), 'p') + "\"]";
  // Added to the 240 MiB already held, this makes about 340 MiB. Dropping jobs 3 and 4 would still
  // leave 260 MiB, so job 5 has to go as well, which leaves about 220 MiB.
  std::string big = addJobAt(std::nullopt, parts, t0 + 10s);
  EXPECT_TRUE(getJob(big));
  EXPECT_FALSE(getJob(ids[5]));
  for (int i = 6; i < 9; i++) EXPECT_TRUE(getJob(ids[i])) << i;
  // A small job after them all still finds room at once.
  EXPECT_TRUE(getJob(addJobAt(std::string("{}"), std::nullopt, t0 + 11s)));
  // Those older than two hours go first in any case, leaving the table small again.
  addJobAt(std::string("{}"), std::nullopt, t0 + 7300s);
  // This job was added at 10 s, so at 7300 s it is 7290 s old, past the limit of 7200 s.
  EXPECT_FALSE(getJob(big));
}

// One job is added first so that the lookups run against a table that is not empty. The id of
// twenty zeros has the right form, so only the lookup itself can reject it.
TEST(JobTable, UnknownOrEmptyIdentifierIsNotFound) {
  addJob(std::string("{}"), std::nullopt);
  EXPECT_FALSE(getJob(""));
  EXPECT_FALSE(getJob("00000000000000000000"));
  EXPECT_FALSE(getJob("not an id"));
}

TEST(JobTable, OldJobLoadsUntilTheNextJobIsAddedAndExactlyTwoHoursStays) {
  // Far ahead of every other test's jobs, so their ages never interfere.
  const auto t0 = std::chrono::system_clock::now() + std::chrono::hours(24 * 365);
  std::string old = addJobAt(std::string("1"), std::nullopt, t0);
  // One second younger than the first job, so that when that one passes the limit this one stands
  // exactly on it.
  std::string edge = addJobAt(std::string("2"), std::nullopt, t0 + 1s);

  // Exactly two hours after the old job: it stays.
  std::string third = addJobAt(std::string("3"), std::nullopt, t0 + 7200s);
  EXPECT_TRUE(getJob(old));

  // Loading never prunes, however old the job has become.
  for (int i = 0; i < 3; i++) EXPECT_TRUE(getJob(old));

  // Two hours and one second after it: the next add removes it, and only it.
  std::string fourth = addJobAt(std::string("4"), std::nullopt, t0 + 7201s);
  // At 7201 s the first job is 7201 s old and goes, while the second is exactly 7200 s old and
  // stays: the limit removes only what is strictly older.
  EXPECT_FALSE(getJob(old));
  EXPECT_TRUE(getJob(edge));
  EXPECT_TRUE(getJob(third));
  EXPECT_TRUE(getJob(fourth));

  // Much later, everything older than two hours goes at once.
  std::string last = addJobAt(std::string("5"), std::nullopt, t0 + 100000s);
  // Even the youngest of these three is 92799 s old by now.
  EXPECT_FALSE(getJob(edge));
  EXPECT_FALSE(getJob(third));
  EXPECT_FALSE(getJob(fourth));
  EXPECT_TRUE(getJob(last));
}

TEST(JobTable, IsNotBoundedByCount) {
  std::vector<std::string> ids;
  // Each job holds its own index as data, so a mixed-up lookup is noticed and not just a lost job.
  for (int i = 0; i < 1000; i++) ids.push_back(addJob(std::to_string(i), std::nullopt));
  for (int i = 0; i < 1000; i++) {
    auto job = getJob(ids[i]);
    ASSERT_TRUE(job) << i;
    EXPECT_EQ(job->Data, std::to_string(i));
  }
}

TEST(JobTable, ConcurrentAddsAndLoadsLoseNothing) {
  // Since each is below 1000, t * 1000 + i is different for every job of every thread.
  constexpr int threads = 8, each = 200;
  std::vector<std::vector<std::string>> made(threads);
  std::atomic<int> missing{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) {
    // The thread number is captured by value because the loop goes on changing it. The outer
    // vector already has its full size and each thread appends only to its own inner one, so no
    // lock is needed here.
    pool.emplace_back([t, &made, &missing] {
      for (int i = 0; i < each; i++) {
        std::string data = std::to_string(t * 1000 + i);
        std::string id = addJob(data, std::nullopt);
        auto job = getJob(id);
        // Failures are counted in an atomic and checked after the join, because an ASSERT inside
        // the lambda would end only that lambda.
        if (!job || job->Data != data) missing++;
        made[t].push_back(id);
      }
    });
  }
  for (auto& th : pool) th.join();
  EXPECT_EQ(missing.load(), 0);
  // A second pass, once all threads are done, catches jobs that were readable right after their
  // add but were lost to a later one.
  for (int t = 0; t < threads; t++)
    for (int i = 0; i < each; i++) {
      auto job = getJob(made[t][i]);
      ASSERT_TRUE(job);
      EXPECT_EQ(job->Data, std::to_string(t * 1000 + i));
    }
}

TEST(KitRoute, MissingOrUnknownJobAnswers404WithTheHebrewText) {
  addJob(std::string("{}"), std::nullopt);
  // In turn: no query, an empty id, a well-formed id that no job has, no job parameter, and a
  // malformed id behind another parameter.
  for (std::string query : {"", "job=", "job=0123456789abcdef0123", "auto=1", "x=1&job=nope"}) {
    Response r = kitRoute(kitRequest(query));
    EXPECT_EQ(r.status, 404) << query;
    EXPECT_EQ(r.body, std::string(goneWindow) + "\n") << query;
    EXPECT_EQ(header(r, "Content-Type"), "text/plain; charset=utf-8") << query;
  }
  // The loop compares with the constant itself, so the wording is pinned here once as a literal.
  EXPECT_EQ(goneWindow, "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.");
}

TEST(KitRoute, FillsTheCopiesPageWithTheJobScriptSafe) {
  // The title carries a closing script tag and a word shaped like a template placeholder, the two
  // things that could break the page when the data is put in.
  std::string raw = "{\"form\":{\"title\":\"</script><b>__TOKEN__\"}}";
  std::string id = addJob(raw, std::string("[\"p<1\"]"));
  Response r = kitRoute(kitRequest("auto=1&job=" + id));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(r, "Cache-Control"), "no-store");
  EXPECT_EQ(header(r, "X-Frame-Options"), "DENY");

  const std::string& page = r.body;
  EXPECT_NE(page.find("Core.kitParts(Core.unpack({\"form\":{\"title\":\"\\u003c/script>\\u003cb>__TOKEN__\"}}), "
                      "[\"p\\u003c1\"])"),
            std::string::npos);
  // A literal closing tag would end the script element in the middle of the data.
  EXPECT_EQ(page.find("</script><b>"), std::string::npos);
  // The whole Core script is in, and no placeholder of the template is left.
  EXPECT_NE(page.find("function kitParts"), std::string::npos);
  // __TOKEN__ is left out of this list because the job's own title contains it.
  for (std::string ph : {"__CORE__", "__DATA__", "__PARTS__", "__TITLE__", "__LOGO__"})
    EXPECT_EQ(page.find(ph), std::string::npos) << ph;
  EXPECT_NE(page.find("<title>Zemrilo</title>"), std::string::npos);
  EXPECT_NE(page.find("<link rel=\"icon\" href=\"data:image/png;base64,"), std::string::npos);
  // Neither the token nor the Base script belongs in the copies page.
  EXPECT_EQ(page.find("X-Token"), std::string::npos);
}

TEST(KitRoute, JobWithoutDataOrPartsGivesNulls) {
  std::string id = addJob(std::nullopt, std::nullopt);
  Response r = kitRoute(kitRequest("job=" + id));
  ASSERT_EQ(r.status, 200);
  // Absent values must become the word null; leaving the places empty would make the call a syntax
  // error.
  EXPECT_NE(r.body.find("Core.kitParts(Core.unpack(null), null)"), std::string::npos);

  id = addJob(std::nullopt, std::string("[]"));
  r = kitRoute(kitRequest("job=" + id));
  EXPECT_NE(r.body.find("Core.kitParts(Core.unpack(null), [])"), std::string::npos);
}

TEST(KitRoute, SameJobLoadsAnyNumberOfTimes) {
  std::string id = addJob(std::string("{}"), std::nullopt);
  // Loading does not use the job up, so the page can be reloaded.
  for (int i = 0; i < 3; i++) EXPECT_EQ(kitRoute(kitRequest("job=" + id)).status, 200);
}

TEST(ApiPrint, BodyOfTheWrongShapeAnswersBadBodyAndMakesNoJob) {
  // The first two are not complete JSON, the next two are complete but not objects, and the rest
  // have parts that are not a list of strings.
  const char* bodies[] = {
      "",
      "{",
      "[]",
      "\"text\"",
      "{\"data\":{},\"parts\":\"x\"}",
      "{\"data\":{},\"parts\":[1]}",
      "{\"data\":{},\"parts\":{\"a\":\"b\"}}",
      "{\"data\":{},\"parts\":[[\"a\"]]}",
  };
  for (const char* body : bodies) {
    // The count is taken anew for each body, since jobs of other tests may be in the table.
    std::size_t before = jobCount();
    ApiResult r = apiPrint(testRequest("POST", "/api/print", body));
    EXPECT_EQ(r.kind, ApiResult::Failure) << body;
    EXPECT_EQ(r.text, badBody) << body;
    EXPECT_EQ(jobCount(), before) << body;
  }
}

class PrintWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zemrilo-jobs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    fs::create_directories(root / "bin");
    fs::create_directories(root / "cache");
    record = root / "window.args";
    // The arguments go one per line into a side file, which is then renamed. The record therefore
    // appears only when complete, and waitForRecord can take its existence as the signal. mv needs
    // its full path because PATH will hold nothing but the scripts' folder.
    writeScript("chromium", "printf '%s\\n' \"$@\" > \"" + (root / "part").string() + "\"\n/bin/mv \"" +
                                (root / "part").string() + "\" \"" + record.string() + "\"\n");
    // This one writes to another file, so a launch through xdg-open leaves the record absent and
    // the test fails.
    writeScript("xdg-open", "printf '%s\\n' \"$@\" > \"" + (root / "xdg.args").string() + "\"\n");
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    // Only the scripts can be found by name from here on, so no installed browser is started
    // through PATH.
    setenv("PATH", (root / "bin").string().c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").string().c_str(), 1);
    setListenAddr("127.0.0.1:47958");
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    // With an error code the removal reports failure without throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void writeScript(const std::string& name, const std::string& body) {
    fs::path p = root / "bin" / name;
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it becomes executable.
    std::ofstream(p) << "#!/bin/sh\n" << body;
    chmod(p.c_str(), 0755);
  }
  // Polls for at most 200 times 25 ms, five seconds, because the window runs as a process of its
  // own. If nothing was started the list is empty.
  std::vector<std::string> waitForRecord() {
    for (int i = 0; i < 200 && !fs::exists(record); i++) std::this_thread::sleep_for(25ms);
    std::vector<std::string> lines;
    std::istringstream in(readFile(record));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  fs::path root, record;
  std::string oldPath;
};

TEST_F(PrintWindow, OpensTheCopiesPageOfTheNewJobAt1000By800) {
  const std::string raw = "{\"form\":{\"title\":\"טיול\"},\"personal\":true}";
  // The capitals in both keys and the text after the object check that keys match in any letter
  // case and that reading stops after the first value.
  ApiResult r = apiPrint(testRequest("POST", "/api/print", "{\"Data\":" + raw + ",\"PARTS\":[]} trailing"));
  ASSERT_EQ(r.kind, ApiResult::Nothing) << r.text;

  std::vector<std::string> args = waitForRecord();
  ASSERT_FALSE(args.empty()) << "no window was started";
  const std::string prefix = "--app=http://127.0.0.1:47958/kit?auto=1&job=";
  // Checked with ASSERT because the substr below relies on the prefix being there.
  ASSERT_EQ(args[0].rfind(prefix, 0), 0u) << args[0];
  std::string id = args[0].substr(prefix.size());
  EXPECT_TRUE(isJobID(id)) << id;
  EXPECT_NE(std::find(args.begin(), args.end(), "--window-size=1000,800"), args.end());

  auto job = getJob(id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->Data, raw);
  EXPECT_EQ(job->Parts, "[]");
}

TEST_F(PrintWindow, RequestWithoutDataOrPartsStillMakesAJob) {
  std::size_t before = jobCount();
  ApiResult r = apiPrint(testRequest("POST", "/api/print", "{}"));
  ASSERT_EQ(r.kind, ApiResult::Nothing) << r.text;
  EXPECT_EQ(jobCount(), before + 1);
  std::vector<std::string> args = waitForRecord();
  ASSERT_FALSE(args.empty());
  // The id is the last query value, so everything after the last equals sign is the id.
  auto job = getJob(args[0].substr(args[0].rfind('=') + 1));
  ASSERT_TRUE(job);
  EXPECT_FALSE(job->Data);
  EXPECT_FALSE(job->Parts);
}
