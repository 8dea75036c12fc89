/*
 * Tests the check for a new version and for announcements, from the JSON files of a site to the
 * answer given to the page. The first tests call the reading and writing functions on literal
 * text. The NewsSite tests then run fetchNews, newsAnswer and apiAdSeen against a real HTTPS
 * server: put lays down a file and how to serve it, the server logs each request, and requests
 * reads that log to show whether the cache was used. One server and one settings folder serve the
 * whole suite, while each test has its own site folder and its own NewsCache objects.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/settings.h"
#include "site/announcements.h"
#include "site/feed.h"
#include "site/json_tree.h"
#include "site/news.h"
#include "site/version.h"
#include "storage/prefs.h"
#include "tests/cpp/request.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Text that does not parse is reported as a failure but still gives a default node, so a broken
// case does not dereference an empty optional and the rest of the table goes on.
JsonNode parsed(std::string_view text) {
  auto node = parseFirstJson(text);
  EXPECT_TRUE(node.has_value()) << text;
  return node ? *node : JsonNode{};
}

// Used only in failure messages; the braces and field names make empty fields visible.
std::string describe(const std::vector<NewsAd>& ads) {
  std::ostringstream out;
  for (const auto& a : ads)
    out << "{id=" << a.id << " title=" << a.title << " text=" << a.text << " link=" << a.link
        << " label=" << a.label << " until=" << a.until << "} ";
  return out.str();
}

// The order of the announcements counts. Comparing the sizes first keeps the index valid for both
// lists.
bool same(const std::vector<NewsAd>& a, const std::vector<NewsAd>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].title != b[i].title || a[i].text != b[i].text ||
        a[i].link != b[i].link || a[i].label != b[i].label || a[i].until != b[i].until)
      return false;
  return true;
}

}  // namespace

TEST(NewerThan, ComparesTheFirstThreePartsAsNumbersAgainstOneZeroZero) {
  // A part that is absent counts as zero and a fourth part is ignored. 1.10.0 beats 1.9.0 because
  // 10 is greater than 9 as a number, though not as text. A suffix after the digits does no harm,
  // but a letter before them is not skipped, so v2.0.0 is not newer. The huge numbers check that a
  // part too long for an integer does not wrap around.
  struct Case {
    const char* site;
    const char* own;
    bool newer;
  } cases[] = {
      {"1.0.1", "1.0.0", true},        {"1.0.0", "1.0.0", false},
      {"1.0", "1.0.0", false},         {"1.0.0.9", "1.0.0", false},
      {"2", "1.0.0", true},            {"1.10.0", "1.9.0", true},
      {"v2.0.0", "1.0.0", false},      {"1.0.1-beta", "1.0.0", true},
      {"", "1.0.0", false},            {"0.9.9", "1.0.0", false},
      {"1.0.0", "1.0.1", false},       {"01.00.02", "1.0.1", true},
      {"99999999999999999999999.0.0", "1.0.0", true},
      {"1.0.0", "99999999999999999999999.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(newerThan(c.site, c.own), c.newer) << c.site << " over " << c.own;
}

TEST(Announcements, FileFormsAndMemberRulesGiveTheShownList) {
  // A fixed day keeps the cases independent of the calendar. The until value is compared with it
  // as plain text: "1.4.2025" sorts before "2025-03-01" because 1 is less than 2, so it counts as
  // past, while "9/1/2000" sorts after it and is kept.
  const std::string today = "2025-03-01";
  // The fields of each expected item are id, title, text, link, label and until. Number ids take a
  // form with six significant digits, so 123456 stays as it is but 1000000 becomes 1e+06. One bad
  // item discards the whole ads list, good items included, and the top-level keys are then read as
  // a single announcement.
  struct Case {
    const char* name;
    const char* file;
    std::vector<NewsAd> want;
  } cases[] = {
      {"body wins over text", R"({"id":"a","title":"T","body":"B","text":"X"})", {{"a", "T", "B", "", "", ""}}},
      {"text stands in for an empty body", R"({"id":"a","title":"T","body":"","text":"X"})",
       {{"a", "T", "X", "", "", ""}}},
      {"linkText wins over label", R"({"id":"a","text":"x","link":"https://q.example/","linkText":"LT","label":"L"})",
       {{"a", "", "x", "https://q.example/", "LT", ""}}},
      {"label stands in for an empty linkText",
       R"({"id":"a","text":"x","link":"https://q.example/","linkText":"","label":"L"})",
       {{"a", "", "x", "https://q.example/", "L", ""}}},
      {"empty title and text are dropped",
       R"({"ads":[{"id":1,"title":"","body":"","text":""},{"id":2,"title":"keep"}]})",
       {{"2", "keep", "", "", "", ""}}},
      {"until today is kept, yesterday is dropped",
       R"({"ads":[{"id":"t","text":"x","until":"2025-03-01"},{"id":"y","text":"x","until":"2025-02-28"}]})",
       {{"t", "", "x", "", "", "2025-03-01"}}},
      {"an until of another form is compared as text",
       R"({"ads":[{"id":"d","text":"x","until":"1.4.2025"},{"id":"k","text":"x","until":"9/1/2000"}]})",
       {{"k", "", "x", "", "", "9/1/2000"}}},
      {"ids in their text form",
       R"({"ads":[{"id":7,"text":"x"},{"id":2.5,"text":"x"},{"id":1000000,"text":"x"},{"id":0.00001,"text":"x"},
                  {"id":true,"text":"x"},{"id":false,"text":"x"},{"id":123456,"text":"x"},{"id":0.0001,"text":"x"},
                  {"id":1E2,"text":"x"},{"id":-2.5e7,"text":"x"},{"id":"  spaced\u00a0\u3000","text":"x"},
                  {"id":{"a":[1,"b"]},"text":"x"}]})",
       {{"7", "", "x", "", "", ""},
        {"2.5", "", "x", "", "", ""},
        {"1e+06", "", "x", "", "", ""},
        {"1e-05", "", "x", "", "", ""},
        {"true", "", "x", "", "", ""},
        {"false", "", "x", "", "", ""},
        {"123456", "", "x", "", "", ""},
        {"0.0001", "", "x", "", "", ""},
        {"100", "", "x", "", "", ""},
        {"-2.5e+07", "", "x", "", "", ""},
        {"spaced", "", "x", "", "", ""},
        {R"({"a":[1,"b"]})", "", "x", "", "", ""}}},
      {"a missing, null or blank id becomes title|text",
       R"({"ads":[{"title":"T","text":"x"},{"id":null,"title":"T","body":"y"},{"id":" ","text":"z"}]})",
       {{"T|x", "T", "x", "", "", ""}, {"T|y", "T", "y", "", "", ""}, {"|z", "", "z", "", "", ""}}},
      {"an http link is emptied, its label kept",
       R"({"ads":[{"id":"h","text":"x","link":"http://q.example/","linkText":"go"},{"id":"s","text":"x","link":"https://q.example/"}]})",
       {{"h", "", "x", "", "go", ""}, {"s", "", "x", "https://q.example/", "", ""}}},
      {"an empty ads list gives none", R"({"ads": []})", {}},
      {"a single object is one announcement", R"({"id":"one","title":"T","text":"x"})", {{"one", "T", "x", "", "", ""}}},
      {"a bare list gives none", R"([{"id":"one","title":"T","text":"x"}])", {}},
      {"a wrong type inside ads falls back to the top-level keys",
       R"({"ads":[{"id":"ok","title":"fine"},{"title":5}],"title":"Top","text":"level"})",
       {{"Top|level", "Top", "level", "", "", ""}}},
      {"a file whose only key is a broken ads list gives none", R"({"ads":[{"title":"fine"},{"body":[]}]})", {}},
      {"an item that is not an object breaks the list", R"({"ads":["x"],"title":"Top"})", {{"Top|", "Top", "", "", "", ""}}},
      {"ads that is not a list falls back", R"({"ads":"x","text":"top"})", {{"|top", "", "top", "", "", ""}}},
      {"an id beyond the range of a double breaks the list", R"({"ads":[{"id":2e308,"text":"x"}]})", {}},
      {"numbers the feed never reads do not matter", R"({"ads":[{"id":"n","text":"x","extra":2e308}]})",
       {{"n", "", "x", "", "", ""}}},
      {"keys match without regard to letter case",
       R"({"ADS":[{"ID":"c","Title":"T","BODY":"b","Link":"https://q.example/","LINKTEXT":"go","Until":"2030-01-01"}]})",
       {{"c", "T", "b", "https://q.example/", "go", "2030-01-01"}}},
      {"a null member keeps the earlier value", R"({"id":"n","title":"T","title":null})", {{"n", "T", "", "", "", ""}}},
  };
  for (const auto& c : cases) {
    auto got = readAds(parsed(c.file), today);
    // A mismatch prints both lists in full, since the row's name alone would not show which field
    // differs.
    EXPECT_TRUE(same(got, c.want)) << c.name << "\n got:  " << describe(got) << "\n want: " << describe(c.want);
  }
}

TEST(Announcements, AdConvertsOneObjectWithoutFiltering) {
  CentralAd c;
  // The id is held as a JSON node and not as text, because a file may give a number, a boolean or
  // even an object there.
  c.id = parsed("2.5");
  c.title = "T";
  c.text = "fallback";
  c.link = "http://kept.example/";
  c.label = "L";
  c.until = "2000-01-01";
  // The http link and the long past date come through unchanged, so dropping and emptying are the
  // work of readAds and not of this conversion. The body was never set, hence the text is used.
  NewsAd a = ad(c);
  EXPECT_EQ(a.id, "2.5");
  EXPECT_EQ(a.text, "fallback");
  EXPECT_EQ(a.link, "http://kept.example/");
  EXPECT_EQ(a.label, "L");
  EXPECT_EQ(a.until, "2000-01-01");
  c.id.reset();
  // No title|text id is made up here either; that replacement also belongs to readAds.
  EXPECT_EQ(ad(c).id, "");
}

TEST(VersionFile, MembersAreStrictAndTheUrlMustBeHttps) {
  // The expected texts of a failing row are never compared. A url that is absent or not https
  // gives way to the site's own address, and a null version counts as absent, which leaves latest
  // empty and newer false.
  struct Case {
    const char* file;
    bool fails;
    const char* latest;
    const char* url;
    const char* notes;
    bool newer;
  } cases[] = {
      {R"({"version":"1.2.0","url":"https://q.example/dl","notes":"n"})", false, "1.2.0", "https://q.example/dl", "n", true},
      {R"({"VERSION":"0.9","Url":"https://q.example/dl"})", false, "0.9", "https://q.example/dl", "", false},
      {R"({"version":"2.0.0","url":"http://q.example/dl"})", false, "2.0.0", "https://quorvell.example/", "", true},
      {R"({"version":"2.0.0"})", false, "2.0.0", "https://quorvell.example/", "", true},
      {R"({"version":null,"other":[1,2]})", false, "", "https://quorvell.example/", "", false},
      {R"({"version":2})", true, "", "", "", false},
      {R"({"version":"2.0.0","notes":["a"]})", true, "", "", "", false},
      {R"(["2.0.0"])", true, "", "", "", false},
      {R"("2.0.0")", true, "", "", "", false},
  };
  for (const auto& c : cases) {
    News n;
    // Failure holds a value when something went wrong, so an empty one means success.
    Failure f = readVersion(parsed(c.file), n);
    EXPECT_EQ(f.has_value(), c.fails) << c.file;
    if (c.fails) continue;
    EXPECT_EQ(n.latest, c.latest) << c.file;
    EXPECT_EQ(n.url, c.url) << c.file;
    EXPECT_EQ(n.notes, c.notes) << c.file;
    EXPECT_EQ(n.newer, c.newer) << c.file;
  }
}

TEST(JsonTree, ReadsOnlyTheFirstCompleteValue) {
  EXPECT_TRUE(parseFirstJson(R"(  {"a":1} trailing junk {)").has_value());
  EXPECT_FALSE(parseFirstJson(R"({"a":1)").has_value());
  EXPECT_FALSE(parseFirstJson("").has_value());
  EXPECT_FALSE(parseFirstJson("{\"a\":\"\xff\"}").has_value());
  // One level above the limit is refused and the limit itself is accepted. Here both the brackets
  // that open and those that close are present, so only the depth can be the reason.
  EXPECT_FALSE(parseFirstJson(std::string(jsonMaxDepth + 1, '[') + std::string(jsonMaxDepth + 1, ']')).has_value());
  EXPECT_TRUE(parseFirstJson(std::string(jsonMaxDepth, '[') + std::string(jsonMaxDepth, ']')).has_value());
  // Refused already while parsing. The 2e308 in the announcement cases gets through the parser and
  // matters only when it is read as an id.
  EXPECT_FALSE(parseFirstJson("[1e400]").has_value());
  // The length is given because a constructor without it would stop at the zero byte: seven bytes
  // of object, the zero and four more make 12.
  std::string withNul("{\"a\":1}\0rest", 12);
  EXPECT_TRUE(parseFirstJson(withNul).has_value());
}

TEST(NewsAnswer, AdsIsAlwaysAListAndNotesAndErrorOnlyWhenSet) {
  News n;
  // Even a default answer carries latest, url, newer and ads, so the page can count on those keys
  // and on ads being a list.
  EXPECT_EQ(newsJSON(n), R"({"latest":"","url":"","newer":false,"ads":[]})");
  n.latest = "1.1.0";
  n.url = "https://q.example/";
  n.notes = "n";
  n.newer = true;
  n.error = true;
  // In an announcement the id and text are written even when the text is empty, as in the second
  // one; title, link, label and until appear only when they hold something.
  n.ads = {{"7", "", "x", "", "", ""}, {"id", "T", "", "https://q.example/a", "L", "2030-01-01"}};
  EXPECT_EQ(newsJSON(n),
            R"({"latest":"1.1.0","url":"https://q.example/","notes":"n","newer":true,)"
            R"("ads":[{"id":"7","text":"x"},{"id":"id","title":"T","text":"","link":"https://q.example/a",)"
            R"("label":"L","until":"2030-01-01"}],"error":true})");
}

// A local HTTPS site with a certificate authority of its own, served by Node.js. Each test keeps
// its files under a folder of its own name; the server logs every request it receives.
class NewsSite : public ::testing::Test {
 protected:
  // Static, because the certificates and the server are made once for the suite and shared by its
  // tests.
  static inline fs::path dir;
  // The starting values of -1 mean not started, and the teardown relies on them after a setup that
  // failed halfway.
  static inline pid_t server = -1;
  static inline int serverInput = -1;
  static inline int port = 0;

  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/zemrilo-news-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // Both variables are changed before any test saves preferences, so what apiAdSeen records
    // lands in the temporary folder and not in the user's own settings.
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "home" / "config").c_str(), 1);
    std::string d = dir.string();
    // First comes a certificate authority that signs itself, then a server key and request, and
    // last the server certificate signed by that authority. The IP address has to stand in
    // subjectAltName, because clients compare the host with that entry. The && signs stop the
    // chain at the first step that fails, which gives the status checked below.
    std::string cmd =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj '/CN=Zemrilo test CA' -addext 'basicConstraints=critical,CA:TRUE' "
        "-addext 'keyUsage=critical,keyCertSign,cRLSign' && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key -out srv.csr "
        "-subj '/CN=127.0.0.1' && "
        "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\nextendedKeyUsage=serverAuth\\n' > srv.ext && "
        "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
        "-extfile srv.ext";
    // The parentheses make the redirection cover every command of the chain and not only the last
    // one.
    cmd = "(" + cmd + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make the certificates";
    std::ofstream(dir / "server.js") << serverScript;
    fs::create_directories(dir / "site");

    // The first pipe feeds the server's standard input and the second carries its standard output,
    // where it prints its port.
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // The child must give up its copy of the writing end. If it kept it, its own input would
      // never end and it could not notice that the test process is gone.
      close(in[1]);
      close(out[0]);
      // The folder arrives in the script as process.argv[2], after the program and the script
      // path.
      execlp("node", "node", (dir / "server.js").c_str(), dir.c_str(), static_cast<char*>(nullptr));
      // Reached only when node could not be started. _exit leaves without running the exit
      // handlers and stream flushes copied from the test process.
      _exit(127);
    }
    // With the parent's copies of the child's ends closed, a server that dies early shows up as
    // end of input in the loop below.
    close(in[0]);
    close(out[1]);
    serverInput = in[1];  // the server ends when this closes, also if the test dies
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // The port may arrive in pieces, so reading goes on until the line is complete. Each wait
    // lasts at most 15 seconds, and a timeout or end of input leaves the line as it is.
    while (line.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
      char buf[64];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    // An empty line converts to 0, so one check covers both a failed start and a server that
    // stayed silent.
    port = std::atoi(line.c_str());
    ASSERT_GT(port, 0) << "the test site did not start";
  }

  static void TearDownTestSuite() {
    // Closing the input already asks the server to end; the signal makes sure of it, and waitpid
    // then collects the process before its folder is removed.
    if (serverInput >= 0) close(serverInput);
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The name of the running test doubles as its folder on the site, which keeps files and logged
  // requests of different tests apart.
  std::string name() const { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

  // Everything but the address and the trusted certificate keeps its default, so tests run with
  // the real time limits unless they change them.
  FeedSource source() const {
    FeedSource s;
    s.base = "https://127.0.0.1:" + std::to_string(port) + "/" + name() + "/";
    s.caFile = (dir / "ca.pem").string();
    return s;
  }

  // rule: a JSON object with status, delayMs (before the headers) or trickleMs (per body byte).
  void put(const std::string& file, const std::string& body, const std::string& rule = "") {
    fs::path p = dir / "site" / name() / "apps" / "kivrano" / file;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << body;
    fs::path r = p;
    r += ".rule";
    // An old rule has to be removed, because tests write the same file several times and a status
    // or delay from an earlier case would otherwise carry over. Removing a file that is not there
    // is no error.
    if (rule.empty())
      fs::remove(r);
    else
      std::ofstream(r) << rule;
  }
  // The rule file may stay: the server looks for the body first and answers 404 without reading a
  // rule.
  void drop(const std::string& file) { fs::remove(dir / "site" / name() / "apps" / "kivrano" / file); }

  // The requests that reached this test's folder, as "path cache-control".
  std::vector<std::string> requests() const {
    std::vector<std::string> lines;
    std::ifstream log(dir / "requests.log");
    // The closing slash keeps a test from picking up requests of another test whose name merely
    // begins with its own. Cutting one character less than the prefix keeps that slash, so a line
    // reads "/apps/kivrano/ads.json no-cache".
    std::string prefix = "GET /" + name() + "/", line;
    while (std::getline(log, line))
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size() - 1));
    return lines;
  }

  // The first announcement fills every field and has a date far ahead; the second has only an id
  // and a text.
  static constexpr const char* goodAds =
      R"({"ads":[{"id":"a1","title":"שלום","body":"הודעה ראשונה","link":"https://quorvell.example/a","linkText":"לפרטים נוספים","until":"2999-12-31"},)"
      R"({"id":"a2","text":"הודעה שנייה"}]})";

  // Each request is logged before its file is looked up, so a 404 counts as a request too. A rule
  // that is absent or unreadable means status 200 with no delay. delayMs holds back the headers,
  // while trickleMs sends the headers at once and then one body byte per tick. Listening on port 0
  // lets the system choose a free port. The server ends when its input closes, or after ten
  // minutes at the latest.
  static constexpr const char* serverScript = R"JS(
const https = require('https'), fs = require('fs'), path = require('path');
const dir = process.argv[2], root = path.join(dir, 'site');
const server = https.createServer({ key: fs.readFileSync(path.join(dir, 'srv.key')), cert: fs.readFileSync(path.join(dir, 'srv.pem')) }, (req, res) => {
  const url = req.url.split('?')[0];
  fs.appendFileSync(path.join(dir, 'requests.log'), req.method + ' ' + url + ' ' + (req.headers['cache-control'] || '-') + '\n');
  const file = path.join(root, path.normalize(url));
  let body, rule = {};
  try { body = fs.readFileSync(file); } catch (e) { res.writeHead(404); res.end('not here'); return; }
  try { rule = JSON.parse(fs.readFileSync(file + '.rule', 'utf8')); } catch (e) {}
  setTimeout(() => {
    res.writeHead(rule.status || 200, { 'Content-Type': 'application/json' });
    if (!rule.trickleMs) { res.end(body); return; }
    let i = 0;
    const t = setInterval(() => {
      if (i >= body.length) { clearInterval(t); res.end(); return; }
      res.write(body.subarray(i, i + 1)); i++;
    }, rule.trickleMs);
    res.on('close', () => clearInterval(t));
  }, rule.delayMs || 0);
});
server.listen(0, '127.0.0.1', () => process.stdout.write(server.address().port + '\n'));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 10 * 60 * 1000);
)JS";
};

TEST_F(NewsSite, GoodPairOfFilesGivesVersionAndAnnouncements) {
  put("version.json", R"({"version":"1.4.2","url":"https://quorvell.example/dl/zemrilo","notes":"תיקונים קטנים"})");
  put("ads.json", goodAds);
  NewsCache cache;
  News n = fetchNews(cache, source());
  EXPECT_FALSE(n.error);
  EXPECT_EQ(n.latest, "1.4.2");
  EXPECT_EQ(n.url, "https://quorvell.example/dl/zemrilo");
  EXPECT_EQ(n.notes, "תיקונים קטנים");
  EXPECT_TRUE(n.newer);
  ASSERT_EQ(n.ads.size(), 2u);
  EXPECT_EQ(n.ads[0].id, "a1");
  EXPECT_EQ(n.ads[0].title, "שלום");
  EXPECT_EQ(n.ads[0].label, "לפרטים נוספים");
  EXPECT_EQ(n.ads[1].text, "הודעה שנייה");
  auto got = requests();
  // The exact list shows that the version file is asked for first, that each file is fetched once,
  // and that both requests carry the no-cache header.
  std::vector<std::string> want = {"/apps/kivrano/version.json no-cache", "/apps/kivrano/ads.json no-cache"};
  EXPECT_EQ(got, want);
}

TEST_F(NewsSite, UnreadableVersionFileGivesErrorButKeepsAnnouncements) {
  struct Case {
    const char* what;
    std::string body;
    std::string rule;
    std::chrono::milliseconds timeout;
  } cases[] = {
      {"not JSON", "<html>no</html>", "", feedTimeout},
      {"404 with a good body", R"({"version":"9.9.9"})", R"({"status":404})", feedTimeout},
      {"500", R"({"version":"9.9.9"})", R"({"status":500})", feedTimeout},
      {"larger than 1 MiB", R"({"version":"9.9.9","notes":")" + std::string(feedBodyLimit, 'x') + "\"}", "", feedTimeout},
      {"a member of the wrong type", R"({"version":9})", "", feedTimeout},
      {"a body slower than the time limit", R"({"version":"9.9.9","notes":")" + std::string(300, 'x') + "\"}",
       R"({"trickleMs":10})", 1500ms},
  };
  put("ads.json", goodAds);
  for (const auto& c : cases) {
    put("version.json", c.body, c.rule);
    // A new cache for each case, since a failure is cached too and the next case would get it
    // without any request.
    NewsCache cache;
    FeedSource src = source();
    src.timeout = c.timeout;
    News n = fetchNews(cache, src);
    EXPECT_TRUE(n.error) << c.what;
    // Several of these bodies do name version 9.9.9, so an empty value shows that nothing of a
    // failed file leaks into the answer.
    EXPECT_EQ(n.latest, "") << c.what;
    EXPECT_EQ(n.url, "") << c.what;
    EXPECT_EQ(n.notes, "") << c.what;
    EXPECT_FALSE(n.newer) << c.what;
    // The two files are independent: the announcements are still there after the version file has
    // failed.
    EXPECT_EQ(n.ads.size(), 2u) << c.what;
    EXPECT_NE(newsJSON(n).find(R"("error":true)"), std::string::npos) << c.what;
  }
}

TEST_F(NewsSite, VersionValueEndingBeforeTheCutIsRead) {
  // The object is complete long before the cut, and only the first value is read, so neither the
  // lost padding nor the garbage behind it matters.
  put("version.json", R"({"version":"9.9.9"})" + std::string(2 * feedBodyLimit, ' ') + "garbage");
  // A bare list counts as no announcements, not as an error.
  put("ads.json", "[]");
  NewsCache cache;
  News n = fetchNews(cache, source());
  EXPECT_FALSE(n.error);
  EXPECT_EQ(n.latest, "9.9.9");
  EXPECT_TRUE(n.newer);
  EXPECT_TRUE(n.ads.empty());
}

TEST_F(NewsSite, EightSecondLimitPassesSixSecondsAndStopsNine) {
  put("ads.json", goodAds);
  // The delays are real, so this test takes about fourteen seconds: six for the first fetch and
  // eight until the second gives up.
  put("version.json", R"({"version":"1.0.1"})", R"({"delayMs":6000})");
  NewsCache slow;
  News n = fetchNews(slow, source());
  EXPECT_FALSE(n.error);
  EXPECT_EQ(n.latest, "1.0.1");

  put("version.json", R"({"version":"1.0.1"})", R"({"delayMs":9000})");
  // The first cache already holds a good answer and would return it without asking the server
  // again.
  NewsCache tooSlow;
  n = fetchNews(tooSlow, source());
  EXPECT_TRUE(n.error);
  EXPECT_EQ(n.latest, "");
  EXPECT_EQ(n.ads.size(), 2u);
}

TEST_F(NewsSite, CertificateOfAnUnknownAuthorityIsRefused) {
  put("version.json", R"({"version":"2.0.0"})");
  put("ads.json", goodAds);
  FeedSource src = source();
  // Without the test's own authority the server certificate cannot be verified, although the files
  // behind it are good.
  src.caFile.clear();
  NewsCache cache;
  News n = fetchNews(cache, src);
  EXPECT_TRUE(n.error);
  // The announcements fail for the same reason, but only the version file sets the error mark.
  EXPECT_TRUE(n.ads.empty());
}

TEST_F(NewsSite, UnreadableAnnouncementFileGivesNoneAndNoError) {
  put("version.json", R"({"version":"1.0.0"})");
  for (const char* ads : {"not json", R"({"ads":[{"title":1}]})"}) {
    put("ads.json", ads);
    NewsCache cache;
    News n = fetchNews(cache, source());
    EXPECT_FALSE(n.error) << ads;
    EXPECT_FALSE(n.newer) << ads;
    // The version file has no url, so the site's own address takes its place.
    EXPECT_EQ(n.url, std::string(siteAddress)) << ads;
    EXPECT_TRUE(n.ads.empty()) << ads;
  }
  // After the two unreadable bodies comes a file that does not exist, which the server answers
  // with 404.
  drop("ads.json");
  NewsCache cache;
  News n = fetchNews(cache, source());
  EXPECT_FALSE(n.error);
  EXPECT_TRUE(n.ads.empty());
}

TEST_F(NewsSite, FailureIsServedFromTheCacheForThirtyMinutesWithoutARequest) {
  put("ads.json", goodAds);
  // The time point is shared through a pointer, so moving it forward also moves it for every copy
  // of the source and its now function.
  auto clock = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  FeedSource src = source();
  src.now = [clock] { return *clock; };
  NewsCache cache;

  EXPECT_TRUE(fetchNews(cache, src).error);  // no version file yet
  // The failed request for the version file is logged as well, so one round over both files makes
  // two lines.
  EXPECT_EQ(requests().size(), 2u);

  put("version.json", R"({"version":"1.0.0"})");
  *clock += 29min + 59s;
  // The version file is good by now, but at 29 minutes 59 seconds the stored failure is still the
  // answer, and the request count stays at two.
  News n = fetchNews(cache, src);
  EXPECT_TRUE(n.error);
  EXPECT_EQ(n.ads.size(), 2u);
  EXPECT_EQ(requests().size(), 2u);

  *clock += 1s;
  // An age of exactly thirty minutes is already too old, so both files are fetched again.
  EXPECT_FALSE(fetchNews(cache, src).error);
  EXPECT_EQ(requests().size(), 4u);
  // The success is now cached in the same way, with no further requests.
  EXPECT_FALSE(fetchNews(cache, src).error);
  EXPECT_EQ(requests().size(), 4u);
}

TEST_F(NewsSite, ConcurrentChecksMakeOneFetch) {
  // The delay of 800 ms keeps the first fetch running while the second thread asks, so the two
  // checks overlap.
  put("version.json", R"({"version":"1.1.0"})", R"({"delayMs":800})");
  put("ads.json", goodAds);
  NewsCache cache;
  FeedSource src = source();
  ApiResult a, b;
  std::thread first([&] { a = newsAnswer(cache, src); });
  std::thread second([&] { b = newsAnswer(cache, src); });
  first.join();
  second.join();
  EXPECT_EQ(a.kind, ApiResult::Value);
  // Both threads get the same answer, and the two requests below are one per file, so the second
  // check made no fetch of its own.
  EXPECT_EQ(a.text, b.text);
  EXPECT_NE(a.text.find(R"("latest":"1.1.0")"), std::string::npos) << a.text;
  EXPECT_EQ(requests().size(), 2u);
}

TEST_F(NewsSite, ClosedAnnouncementStaysClosedAndTheNextOneShows) {
  put("version.json", R"({"version":"1.0.0"})");
  put("ads.json", R"({"ads":[{"id":7,"text":"first"},{"id":"b","text":"second"}]})");
  auto clock = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  FeedSource src = source();
  src.now = [clock] { return *clock; };
  NewsCache cache;

  ApiResult r = newsAnswer(cache, src);
  EXPECT_NE(r.text.find(R"("ads":[{"id":"7","text":"first"},{"id":"b","text":"second"}])"), std::string::npos) << r.text;

  // The page sends a number id back as text.
  EXPECT_EQ(apiAdSeen(testRequest("POST", "/api/adseen", R"({"id":"7"})")).kind, ApiResult::Nothing);
  // The closed announcement is taken out when the answer is made and not when the files are
  // fetched, so it disappears at once without a new request.
  r = newsAnswer(cache, src);
  EXPECT_NE(r.text.find(R"("ads":[{"id":"b","text":"second"}])"), std::string::npos) << r.text;
  EXPECT_EQ(cache.answer.ads.size(), 2u);  // the cache keeps what the site sent
  EXPECT_EQ(requests().size(), 2u);

  *clock += 31min;
  // The cache has expired and the site sends both announcements again; the recorded id still hides
  // the first one.
  r = newsAnswer(cache, src);
  EXPECT_NE(r.text.find(R"("ads":[{"id":"b","text":"second"}])"), std::string::npos) << r.text;
  EXPECT_EQ(requests().size(), 4u);

  EXPECT_EQ(apiAdSeen(testRequest("POST", "/api/adseen", R"({"id":"b"})")).kind, ApiResult::Nothing);
  r = newsAnswer(cache, src);
  // With every announcement closed the answer still holds an empty list.
  EXPECT_NE(r.text.find(R"("ads":[])"), std::string::npos) << r.text;
}

TEST_F(NewsSite, AdSeenRecordsIdsOfOneTo79Bytes) {
  // The limit counts bytes and not letters: forty Hebrew letters of two bytes each make 80 and are
  // too long, though there are far fewer than 80 characters.
  std::string hebrew40;
  for (int i = 0; i < 40; ++i) hebrew40 += "א";  // 80 bytes
  struct Case {
    std::string body;
    std::string id;
    bool recorded;
  } cases[] = {
      {R"({"id":"x"})", "x", true},
      {R"({"ID":"upper"})", "upper", true},
      {R"({"id":")" + std::string(79, 'a') + "\"}", std::string(79, 'a'), true},
      {R"({"id":")" + std::string(80, 'b') + "\"}", std::string(80, 'b'), false},
      {R"({"id":")" + hebrew40 + "\"}", hebrew40, false},
      {R"({"id":""})", "", false},
      {R"({})", "", false},
  };
  for (const auto& c : cases) {
    ApiResult r = apiAdSeen(testRequest("POST", "/api/adseen", c.body));
    // An id that is empty, absent or too long is passed over in silence; the request still
    // succeeds.
    EXPECT_EQ(r.kind, ApiResult::Nothing) << c.body << " " << r.text;
    // The preferences are loaded anew for each case, so the check sees what was saved by the
    // request.
    Prefs p = loadPrefs();
    EXPECT_EQ(p.seen.count(c.id) == 1, c.recorded) << c.body;
  }
  EXPECT_TRUE(fs::exists(dir / "home" / "config" / appID / "prefs.json"));
}

TEST_F(NewsSite, AdSeenRefusesABodyItCannotRead) {
  // A number id is refused here although a file may contain one, because the page receives every
  // id as text and sends it back that way.
  for (const char* body : {"", "not json", R"({"id":7})", R"(["x"])"}) {
    ApiResult r = apiAdSeen(testRequest("POST", "/api/adseen", body));
    EXPECT_EQ(r.kind, ApiResult::Failure) << body;
    EXPECT_EQ(r.text, badBody) << body;
  }
}

TEST(FeedAddresses, AreBuiltFromTheSiteAddress) {
  // A source with nothing changed, so the default addresses, time limit and cache age are pinned
  // here; the tests above replace the address and some of them the time limit or the clock.
  FeedSource src;
  EXPECT_EQ(versionAddress(src), "https://quorvell.example/apps/kivrano/version.json");
  EXPECT_EQ(adsAddress(src), "https://quorvell.example/apps/kivrano/ads.json");
  EXPECT_EQ(src.timeout, 8s);
  EXPECT_EQ(src.cacheAge, 30min);
}
