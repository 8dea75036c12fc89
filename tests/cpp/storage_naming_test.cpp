/*
 * Exercises the way a form title becomes a file on disk: the title is cleaned into a base name, a
 * free number is found, and the content is published under that name. The name search is tested
 * directly through freePath, which claims a name by creating an empty file. The export tests go
 * through writeExport or exportTemporary and look in root/docs/Zemrilo, because TempHome points
 * Documents at root/docs. Leftover temporaries are cleared when the next temporary is asked for,
 * so that test plants them beforehand.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "storage/locations.h"
#include "storage/naming.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

// Inside this namespace it hides the slurp of temp_home.h. A missing file reads as empty text, so
// a comparison with non-empty content also proves that the file exists.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct NameCase {
  std::string title;
  std::string want;
};

TEST(SafeName, MakesTitlesIntoSafeBaseNames) {
  const std::string alef = "\xd7\x90";  // א
  const std::string nbsp = "\xc2\xa0";
  const std::string ideographicSpace = "\xe3\x80\x80";
  // The limit is 60 characters, not bytes: 70 alefs (140 bytes) are cut to 60 (120 bytes).
  // Trimming comes before the cut, so 59 x's followed by " yz" keep the space that lands in place
  // 60. Literals are split after a hex escape because a following hex digit, such as the b of
  // "byte", would otherwise be read as part of the escape.
  const NameCase cases[] = {
      {"a/b:c", "a b c"},
      {"...", "Zemrilo"},
      {"", "Zemrilo"},
      {"  \t ", "Zemrilo"},
      {"<>:\"/\\|?*", "Zemrilo"},
      {". . .", "Zemrilo"},
      {"line\tone\r\nline\n\ttwo", "line one line two"},
      {"a//::b", "a b"},
      {"a / b", "a b"},
      {"\x01\x1f" "x" "\x7f", "x\x7f"},
      {nbsp + "טיול שנתי" + nbsp, "טיול שנתי"},
      {"a" + ideographicSpace + "\xe2\x80\x83" "b", "a b"},
      {"a\xe2\x80\x8b" "b", "a\xe2\x80\x8b" "b"},  // zero width space is not white space
      {"report. .", "report"},
      {"v1.0", "v1.0"},
      {repeat(alef, 70), repeat(alef, 60)},
      {repeat("x", 59) + " yz", repeat("x", 59) + " "},
      {repeat("x", 59) + ".yz", repeat("x", 59) + "."},
      {repeat("x", 60) + "   ", repeat("x", 60)},
      {"bad\xff" "byte", "bad\xef\xbf\xbd" "byte"},
      // Direction controls are dropped, so no name can show an ending it does not have.
      {"invoice\xe2\x80\xae" "fdp.exe", "invoicefdp.exe"},
      {"a\xe2\x80\xaa" "b\xe2\x80\xab" "c\xe2\x80\xac" "d\xe2\x80\xad" "e", "abcde"},
      {"f\xe2\x81\xa6" "g\xe2\x81\xa7" "h\xe2\x81\xa8" "i\xe2\x81\xa9" "j", "fghij"},
      {"\xe2\x80\xae \xe2\x81\xa9.", "Zemrilo"},
      {"a\xe2\x80\xa9" "b\xe2\x80\x8f" "c", "a b\xe2\x80\x8f" "c"},  // beside them, a separator and a mark stay as they were
  };
  for (const auto& c : cases) EXPECT_EQ(safeName(c.title, "Zemrilo"), c.want) << c.title;
}

using Naming = TempHome;

TEST_F(Naming, PlainNameFirstThenNumbersFromTwoAndTheNameIsReserved) {
  const std::string folder = root.string();
  auto first = freePath(folder, "טופס", ".velto");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, (root / "טופס.velto").string());
  struct stat st {};
  // The file is already there, empty, when freePath returns. That is what pushes the second call
  // on to "(2)"; another ending is another name and starts without a number.
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  auto second = freePath(folder, "טופס", ".velto");
  EXPECT_EQ(*second, (root / "טופס (2).velto").string());
  auto other = freePath(folder, "טופס", ".csv");
  EXPECT_EQ(*other, (root / "טופס.csv").string());
}

TEST_F(Naming, TakesTheFirstGapAfterTheNumbersPresent) {
  for (const char* name : {"a.pdf", "a (2).pdf", "a (3).pdf", "a (5).pdf"})
    std::ofstream(root / name) << "x";
  // 2 and 3 are taken and 4 is free, so the search stops there; counting on from the highest
  // number would give 6.
  EXPECT_EQ(*freePath(root.string(), "a", ".pdf"), (root / "a (4).pdf").string());
  // The existing file still begins with its own byte, so trying its name did not empty it.
  EXPECT_EQ(std::ifstream(root / "a.pdf").get(), 'x');
}

TEST_F(Naming, ExportsOfOneTitleAtTheSameMomentGetDifferentWholeFiles) {
  constexpr int count = 16;
  // The vector has its full size before the threads start and each thread fills its own element,
  // so no lock is needed. An empty optional marks a slot that was not filled, as distinct from an
  // export that failed.
  std::vector<std::optional<Result<std::string>>> got(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&got, i] { got[i] = writeExport("אישור יציאה", ".pdf", std::string(1000 + i, 'a' + i)); });
  for (auto& t : threads) t.join();
  std::set<std::string> paths;
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(got[i] && *got[i]) << (got[i] ? got[i]->error() : "not run");
    paths.insert(**got[i]);
    // Length and letter both depend on i: export 3 is 1003 times 'd'. A file that was cut short or
    // mixed with another would not match.
    EXPECT_EQ(slurp(**got[i]), std::string(1000 + i, 'a' + i));
  }
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(count));
  EXPECT_TRUE(paths.count((root / "docs" / "Zemrilo" / "אישור יציאה.pdf").string()));
  // Nothing but the exports themselves stays in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "docs" / "Zemrilo"), fs::directory_iterator()), count);
}

TEST_F(Naming, PublishingNeverReplacesAFileAndTakesTheNextNumber) {
  const fs::path out = root / "docs" / "Zemrilo";
  fs::create_directories(out);
  std::ofstream(out / "a.csv") << "first";
  auto path = writeExport("a", ".csv", "second");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (out / "a (2).csv").string());
  EXPECT_EQ(slurp((out / "a.csv").string()), "first");
  EXPECT_EQ(slurp(*path), "second");
  struct stat st {};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Naming, TemporariesOfAKilledRunGoWithTheNextExportAndThoseOfARunningOneStay) {
  const fs::path out = root / "docs" / "Zemrilo";
  fs::create_directories(out);
  // A process that has ended leaves its number free: one started and waited for.
  pid_t gone = fork();
  // The child must leave before the assertions, or it would carry on running the tests as a second
  // process. _exit skips the exit handlers and buffers copied from the parent.
  if (gone == 0) _exit(0);
  // A failed fork gives -1, and waitpid(-1) would wait for any child, so the test stops here
  // first.
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  // The first number in the name is the process that made the file. The clean-up goes by it, also
  // when a second ".part.pdf" follows the name.
  const std::string dead = ".Zemrilo-" + std::to_string(gone) + "-0badc0de-3.part.pdf";
  const std::string deadBrowsers = dead + ".part.pdf";
  const std::string running = ".Zemrilo-1-0badc0de-0.part.csv";  // the first process runs for ever
  const std::string own = "report.pdf";
  for (const std::string& name : {dead, deadBrowsers, running, own}) std::ofstream(out / name) << "x";
  auto temporary = exportTemporary(".csv");
  ASSERT_TRUE(temporary) << temporary.error();
  EXPECT_EQ(fs::path(*temporary).parent_path(), out);
  EXPECT_FALSE(fs::exists(out / dead));
  EXPECT_FALSE(fs::exists(out / deadBrowsers));
  EXPECT_TRUE(fs::exists(out / running));
  EXPECT_TRUE(fs::exists(out / own));
  auto next = exportTemporary(".csv");
  ASSERT_TRUE(next) << next.error();
  EXPECT_NE(*temporary, *next);
}

TEST_F(Naming, StopsAtAnErrorOtherThanExists) {
  auto missing = freePath((root / "no" / "such").string(), "a", ".csv");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error(), "");
  // With its ending the name has 304 bytes, over the usual limit of 255. Trying further numbers
  // could not help, so the search must end at once.
  auto tooLong = freePath(root.string(), std::string(300, 'n'), ".csv");
  ASSERT_FALSE(tooLong);
  EXPECT_NE(tooLong.error(), "");
}

TEST_F(Naming, RefusesANameThatIsAPath) {
  // The ending is empty so that ".." reaches freePath unchanged; "../up" would otherwise name a
  // file outside the test folder.
  for (const char* base : {"../up", "a/b", ".."}) {
    auto got = freePath(root.string(), base, "");
    ASSERT_FALSE(got) << base;
    EXPECT_NE(got.error(), "") << base;
  }
}

TEST_F(Naming, EndsWithAFailureWhenEveryNumberIsTaken) {
  std::ofstream(root / "full.csv") << "";
  // With the plain name this makes 9999 files, the whole range that is tried. The search must then
  // give up with an error and not go on to 10000.
  for (int n = 2; n <= 9999; ++n) std::ofstream(root / ("full (" + std::to_string(n) + ").csv"));
  auto got = freePath(root.string(), "full", ".csv");
  ASSERT_FALSE(got);
  EXPECT_NE(got.error(), "");
}

TEST_F(Naming, ExportsUseTheSafeNameAndTheProductNameAsFallback) {
  // Both characters are dropped from the title, which leaves nothing, so the fallback becomes the
  // base name.
  auto got = writeExport("?*", ".docx", "PK");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (root / "docs" / "Zemrilo" / "Zemrilo.docx").string());
}

}  // namespace
