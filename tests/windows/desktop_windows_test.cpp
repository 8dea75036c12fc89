// Finding Edge and the per-user folders on Windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "host/desktop.h"
#include "host/files.h"
#include "host/folders.h"
#include "host/system_windows.h"

namespace {

// The size check must come first: with a shorter text the subtraction would wrap and compare would
// throw.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Three base folders, as ProgramFiles(x86), ProgramFiles and LocalAppData name them; each test puts
// msedge.exe into some of them.
class EdgeSearch : public ::testing::Test {
 protected:
  // Only the paths are worked out here; nothing is on disk until edgeIn makes it. The tests rely
  // on the order of bases: 0 is x86, 1 is programs, 2 is local.
  void SetUp() override {
    root = joinPath(tempDir(), "zemrilo-edge-" + std::to_string(GetCurrentProcessId()));
    for (const char* base : {"x86", "programs", "local"}) bases.push_back(joinPath(root, base));
  }
  void TearDown() override {
    for (const std::string& base : bases) {
      std::string folder = joinPath(joinPath(joinPath(base, "Microsoft"), "Edge"), "Application");
      (void)removeFile(joinPath(folder, "msedge.exe"));
      // RemoveDirectoryW takes only empty folders, so this climbs from Application through Edge
      // and Microsoft to the base, and stops once f is no longer than root. A base that never got
      // an msedge.exe has no folders, so the results are ignored.
      for (std::string f = folder; f.size() > root.size(); f = parentFolder(f)) RemoveDirectoryW(widen(f).c_str());
    }
    RemoveDirectoryW(widen(root).c_str());
  }
  // makeFolders and writeFlushed give a Failure, which tests false on success. The path returned
  // is the one edgePath() should then find.
  std::string edgeIn(std::size_t base) {
    std::string folder = joinPath(joinPath(joinPath(bases[base], "Microsoft"), "Edge"), "Application");
    EXPECT_FALSE(makeFolders(folder));
    std::string exe = joinPath(folder, "msedge.exe");
    EXPECT_FALSE(writeFlushed(exe, "MZ"));
    return exe;
  }
  void point(const wchar_t* variable, const std::string& value) {
    // nullptr deletes the variable, where an empty string would not mean the same; passing "" is
    // how a test unsets one.
    SetEnvironmentVariableW(variable, value.empty() ? nullptr : widen(value).c_str());
  }
  std::string root;
  std::vector<std::string> bases;
};

}  // namespace

// The copies are added from the last place searched to the first, so each new one has to win over
// those already there. The other way round, the x86 copy would hide whether the later places are
// looked at.
TEST_F(EdgeSearch, TriesProgramFilesX86ThenProgramFilesThenLocalAppData) {
  point(L"ProgramFiles(x86)", bases[0]);
  point(L"ProgramFiles", bases[1]);
  point(L"LocalAppData", bases[2]);
  EXPECT_EQ(edgePath(), "");
  std::string local = edgeIn(2);
  EXPECT_EQ(edgePath(), local) << "only under LocalAppData";
  std::string programs = edgeIn(1);
  EXPECT_EQ(edgePath(), programs);
  std::string x86 = edgeIn(0);
  EXPECT_EQ(edgePath(), x86);
  // The file under x86 is still on disk here; only the variable that leads to it is gone.
  point(L"ProgramFiles(x86)", "");
  EXPECT_EQ(edgePath(), programs) << "an unset variable is skipped";
}

TEST(KnownFolders, AreTheUsersRoamingLocalAndDocumentsFolders) {
  std::string profile = environmentValue(L"USERPROFILE");
  ASSERT_FALSE(profile.empty());
  EXPECT_EQ(configDir(), profile + "\\AppData\\Roaming\\Lumekrastin");
  EXPECT_EQ(localDir(), profile + "\\AppData\\Local\\Lumekrastin");
  EXPECT_EQ(documentsDir(), profile + "\\Documents");
  std::string temp = tempDir();
  EXPECT_FALSE(endsWith(temp, "\\"));
  auto st = fileStatus(temp);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->kind, FileStatus::Folder);
}

// The path with a space stays one plain entry without quotes, since this is a list and not yet a
// command line. The comparison also fixes the order.
TEST(PdfCommand, IsTheNineArgumentsAfterTheBrowser) {
  EXPECT_EQ(pdfCommand("C:\\e\\msedge.exe", "C:\\l\\print", "C:\\d\\a b.pdf.part.pdf", "http://127.0.0.1:1/kit?job=1"),
            (std::vector<std::string>{"C:\\e\\msedge.exe", "--headless=new", "--disable-gpu", "--no-first-run",
                                      "--no-pdf-header-footer", "--user-data-dir=C:\\l\\print",
                                      "--run-all-compositor-stages-before-draw", "--virtual-time-budget=8000",
                                      "--print-to-pdf=C:\\d\\a b.pdf.part.pdf", "http://127.0.0.1:1/kit?job=1"}));
}
