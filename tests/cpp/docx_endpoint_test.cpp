/*
 * Drives apiDocx from a posted JSON body through to the file on disk and the program started to
 * show it. The suite points the home, config and cache folders and PATH at one temporary root, and
 * each test gets a documents folder of its own below it. Every successful export also adds a line
 * to one record of opened paths that all the tests share, so a test adds its own exports to
 * openCount before it compares. Requests that cannot be read or stored must end in a Failure with
 * a fixed message and leave no document.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "docout/docx_endpoint.h"

namespace fs = std::filesystem;

namespace {

// A private home with its own Documents, and a stand-in xdg-open that records what it was asked
// to open, first on PATH.
class DocxEndpoint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the name it chose over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/docx_endpoint_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    fs::create_directories(root / "bin");
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before it is made executable and run.
    std::ofstream(root / "bin" / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (root / "opened").string() << "\"\n";
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    std::string path = (root / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ::setenv("PATH", path.c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(root); }

  void SetUp() override {
    // The counter gives docs1, docs2 and so on, so numbering of equal names starts afresh in each
    // test. The folder is only named here, not created.
    docs = root / ("docs" + std::to_string(++counter));
    ::setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    out = docs / "Zemrilo";
  }

  static ApiResult post(const std::string& body) {
    Request req;
    req.method = "POST";
    req.path = req.target = "/api/docx";
    req.body = body;
    return apiDocx(req);
  }

  std::set<std::string> listing() const {
    std::set<std::string> names;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty set instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(out, ec)) names.insert(e.path().filename().string());
    return names;
  }

  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The stand-in is started detached, so its record may come a moment after the answer.
  static std::vector<std::string> opened(std::size_t want) {
    std::vector<std::string> lines;
    // Waits at most 100 times 50 ms, about five seconds. On a timeout the short list is returned
    // and the caller's size check fails.
    for (int i = 0; i < 100; ++i) {
      lines.clear();
      std::istringstream in(slurp(root / "opened"));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= want) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
  }

  static inline fs::path root;
  static inline int counter = 0;
  static inline std::size_t openCount = 0;
  fs::path docs, out;
};

TEST_F(DocxEndpoint, WritesThePackageUnderTheCleanedNameAndOpensIt) {
  // The slash in the name becomes a space, while the colon and the quotes vanish without leaving a
  // double space.
  const std::string body =
      R"({"name": "אישור/טיול: \"א\"", "doc": {"title": "אישור טיול", "credit": "c",
         "blocks": [{"t": "p", "runs": [{"text": "שלום"}]}]}})";
  ApiResult r = post(body);
  ASSERT_EQ(r.kind, ApiResult::Value) << r.text;
  std::string path = (out / "אישור טיול א.docx").string();
  EXPECT_EQ(r.text, "{\"path\":\"" + path + "\"}");
  std::string bytes = slurp(path);
  // Stops the test on a short file, before the subtraction of 22 below could wrap around.
  ASSERT_GT(bytes.size(), 100u);
  EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
  EXPECT_NE(bytes.find("word/document.xml"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 22, 4), "PK\x05\x06");  // the archive is complete
  openCount += 1;
  auto lines = opened(openCount);
  ASSERT_EQ(lines.size(), openCount);
  EXPECT_EQ(lines.back(), path);
  EXPECT_EQ(listing(), (std::set<std::string>{"אישור טיול א.docx"}));
}

TEST_F(DocxEndpoint, SecondExportOfTheSameNameIsNumberedAndLeavesTheFirst) {
  ApiResult first = post(R"({"name": "טופס", "doc": {"title": "1"}})");
  ASSERT_EQ(first.kind, ApiResult::Value) << first.text;
  std::string firstBytes = slurp(out / "טופס.docx");
  ApiResult second = post(R"({"name": "טופס", "doc": {"title": "2"}})");
  ASSERT_EQ(second.kind, ApiResult::Value) << second.text;
  EXPECT_EQ(second.text, "{\"path\":\"" + (out / "טופס (2).docx").string() + "\"}");
  EXPECT_EQ(slurp(out / "טופס.docx"), firstBytes);
  EXPECT_EQ(listing(), (std::set<std::string>{"טופס.docx", "טופס (2).docx"}));
  openCount += 2;
  EXPECT_EQ(opened(openCount).size(), openCount);
}

TEST_F(DocxEndpoint, EmptyNameAndDocumentGiveTheProductName) {
  // An empty name, a missing one and one of dots alone all fall back to the same name, so the
  // second and third files get (2) and (3).
  for (const char* body : {R"({"name": "", "doc": {}})", R"({})", R"({"name": "...", "doc": null})"}) {
    ApiResult r = post(body);
    ASSERT_EQ(r.kind, ApiResult::Value) << body << " " << r.text;
  }
  EXPECT_EQ(listing(), (std::set<std::string>{"Zemrilo.docx", "Zemrilo (2).docx", "Zemrilo (3).docx"}));
  openCount += 3;
  EXPECT_EQ(opened(openCount).size(), openCount);
}

TEST_F(DocxEndpoint, UnreadableBodyFailsAndWritesNothing) {
  // Covers no JSON, a top level that is not an object, a number as name, a fractional space and a
  // number where a boolean belongs.
  for (const char* body : {"", "[]", "{\"name\": 5}", "{\"doc\": {\"blocks\": [{\"t\": \"p\", \"space\": 1.5}]}}",
                           "{\"doc\": {\"blocks\": [{\"t\": \"p\", \"runs\": [{\"b\": 1}]}]}}"}) {
    ApiResult r = post(body);
    EXPECT_EQ(r.kind, ApiResult::Failure) << body;
    EXPECT_EQ(r.text, "המידע שנשלח לא תקין") << body;
  }
  EXPECT_TRUE(listing().empty());
}

TEST_F(DocxEndpoint, OutputFolderThatCannotBeMadeFailsWithTheWordMessage) {
  fs::create_directories(docs);
  // A plain file now holds the folder's path, so creating the folder must fail. Its content is
  // compared afterwards to show it was not replaced.
  std::ofstream(out) << "a file where the folder belongs";
  ApiResult r = post(R"({"name": "x", "doc": {}})");
  EXPECT_EQ(r.kind, ApiResult::Failure);
  EXPECT_EQ(r.text, "שמירת קובץ ה-Word לא הצליחה");
  EXPECT_EQ(slurp(out), "a file where the folder belongs");
  // opened(0) returns after its first read, so this pause is what gives a wrongly started opener
  // time to leave its line.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(opened(0).size(), openCount);
}

}  // namespace
