// The file operations on Windows: drive roots, names in Hebrew, bytes kept as they are, and a
// rename that replaces.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "host/files.h"
#include "host/folders.h"
#include "host/system_windows.h"

namespace {

// Gives each test a root of its own, named by process id and test name, and removes it afterwards.
// SetUp doesn't create the folder: a test that needs it calls makeFolders(root) itself, and others
// depend on it being missing.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = joinPath(tempDir(), "zemrilo-files-" + std::to_string(GetCurrentProcessId()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { removeTree(root); }
  // Empties a folder before removing it, calling itself for subfolders, because RemoveDirectoryW
  // refuses a folder that still has something in it. Results are not checked, as a test may never
  // have made its root.
  static void removeTree(const std::string& folder) {
    for (const std::string& name : folderNames(folder)) {
      std::string p = joinPath(folder, name);
      auto st = fileStatus(p);
      if (st && st->kind == FileStatus::Folder) {
        removeTree(p);
      } else {
        (void)removeFile(p);
      }
    }
    RemoveDirectoryW(widen(folder).c_str());
  }
  std::string root;
};

}  // namespace

TEST(WindowsPaths, JoinAndParentKnowDrivesAndShares) {
  EXPECT_EQ(joinPath("C:\\Users\\u", "AppData"), "C:\\Users\\u\\AppData");
  EXPECT_EQ(joinPath("C:\\", "x"), "C:\\x");
  EXPECT_EQ(joinPath("C:\\a\\", "x"), "C:\\a\\x");
  // A second part with a drive of its own replaces the first instead of being added to it.
  EXPECT_EQ(joinPath("C:\\a", "D:\\b"), "D:\\b");
  EXPECT_EQ(joinPath("", "x"), "x");
  // A drive root is its own parent, so a loop that climbs with parentFolder needs a stop other
  // than an empty result. Roots keep their closing backslash, "C:\" and "\\server\share\" alike,
  // while other parents lose it.
  const std::pair<std::string, std::string> parents[] = {
      {"C:\\a\\b.json", "C:\\a"}, {"C:\\a", "C:\\"}, {"C:\\", "C:\\"}, {"C:/a/b", "C:/a"},
      {"\\\\server\\share\\x", "\\\\server\\share\\"}, {"x.json", "."}, {"\\x", "\\"},
  };
  for (const auto& [path, parent] : parents) EXPECT_EQ(parentFolder(path), parent) << path;
}

TEST_F(WindowsFiles, MakesEveryMissingFolderBelowTheDrive) {
  // Not even root exists yet, so one call has to make four levels.
  std::string deep = joinPath(joinPath(joinPath(root, "אחת"), "שתיים"), "three");
  ASSERT_FALSE(makeFolders(deep));
  EXPECT_FALSE(makeFolders(deep)) << "folders already there are fine";
  auto st = fileStatus(deep);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->kind, FileStatus::Folder);
  EXPECT_FALSE(makeFolders("C:\\"));
  ASSERT_FALSE(writeFlushed(joinPath(root, "file"), "x"));
  EXPECT_TRUE(makeFolders(joinPath(joinPath(root, "file"), "below"))) << "a file where a folder should be";
}

TEST_F(WindowsFiles, KeepsHebrewNamesAndEveryByte) {
  ASSERT_FALSE(makeFolders(root));
  const std::string name = "אישור טיול (2).docx";
  // The length is given because the text holds a zero byte, where a plain C string would end. The
  // other bytes are those that Windows text mode changes: a lone \n would grow to \r\n, and \x1a
  // would end the reading.
  const std::string bytes = std::string("line\nnext\r\nend\x1a\0tail", 20);
  ASSERT_FALSE(writeFlushed(joinPath(root, name), bytes));
  EXPECT_EQ(folderNames(root), std::vector<std::string>{name});
  auto back = readFile(joinPath(root, name));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, bytes);
  auto st = fileStatus(joinPath(root, name));
  ASSERT_TRUE(st);
  EXPECT_EQ(st->kind, FileStatus::File);
  EXPECT_EQ(st->size, bytes.size());
}

TEST_F(WindowsFiles, RenameReplacesAFileThatIsThere) {
  ASSERT_FALSE(makeFolders(root));
  std::string target = joinPath(root, "data.json"), temp = target + ".tmp";
  // The first round finds no target and simply moves the file; the second and third have to
  // replace one.
  for (const char* content : {"first", "second", "third"}) {
    ASSERT_FALSE(writeFlushed(temp, content));
    Failure f = renameReplacing(temp, target);
    ASSERT_FALSE(f) << *f;
    EXPECT_EQ(*readFile(target), content);
  }
  // No .tmp is left, so the file was moved and not copied.
  EXPECT_EQ(folderNames(root), std::vector<std::string>{"data.json"});
}

TEST_F(WindowsFiles, CreateNewAndRemoveTellWhatIsThere) {
  ASSERT_FALSE(makeFolders(root));
  std::string p = joinPath(root, "נעילה");
  // The result holds a bool: true when this call made the file, false when it was already there,
  // which is not a failure.
  EXPECT_EQ(*createNew(p), true);
  EXPECT_EQ(*createNew(p), false);
  ASSERT_FALSE(fillExisting(p, "filled"));
  EXPECT_EQ(*readFile(p), "filled");
  EXPECT_FALSE(removeFile(p));
  EXPECT_FALSE(removeFile(p)) << "a missing file is no failure";
  EXPECT_EQ(fileStatus(p)->kind, FileStatus::Missing);
  EXPECT_TRUE(fillExisting(p, "x")) << "only a file that exists is filled";
}

TEST_F(WindowsFiles, FailuresNameTheStepThePathAndTheSystemsText) {
  std::string missing = joinPath(joinPath(root, "nowhere"), "x.json");
  auto r = readFile(missing);
  ASSERT_FALSE(r);
  // rfind with position 0 matches only at the start. What follows the prefix is merely required to
  // be there, since the system's wording depends on its language.
  EXPECT_EQ(r.error().rfind("open " + missing + ": ", 0), 0u) << r.error();
  EXPECT_GT(r.error().size(), ("open " + missing + ": ").size());
  Failure w = writeFlushed(missing, "x");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->rfind("open " + missing + ": ", 0), 0u) << *w;
}

// Windows takes these names for devices in upper or lower case and even with an extension. They
// have to show as Other, not Missing, and createNew has to say they are taken, so that a caller
// looking for a free name moves on.
TEST_F(WindowsFiles, DeviceNamesAreTakenAndNeverWrittenTo) {
  ASSERT_FALSE(makeFolders(root));
  for (const char* name : {"CON", "nul.docx", "Com1.pdf", "LPT9", "aux .csv", "PRN.tar.gz"}) {
    std::string p = joinPath(root, name);
    auto st = fileStatus(p);
    ASSERT_TRUE(st) << name;
    EXPECT_EQ(st->kind, FileStatus::Other) << name;
    EXPECT_TRUE(writeFlushed(p, "lost")) << name;
    EXPECT_EQ(*createNew(p), false) << name;
  }
  // Near misses that are ordinary names: CONTACT only begins with CON, COM10 has one digit too
  // many, and "nul (2)" has more before the dot.
  for (const char* name : {"CONTACT.docx", "COM10", "nul (2).docx", "אישור"}) {
    EXPECT_EQ(fileStatus(joinPath(root, name))->kind, FileStatus::Missing) << name;
  }
  EXPECT_EQ(folderNames(root), std::vector<std::string>{});
}

TEST_F(WindowsFiles, RenameWaitsForAReaderThatHoldsTheOldFileAMoment) {
  ASSERT_FALSE(makeFolders(root));
  std::string target = joinPath(root, "data.json"), temp = target + ".tmp";
  ASSERT_FALSE(writeFlushed(target, "old"));
  ASSERT_FALSE(writeFlushed(temp, "new"));
  // As a scanner opens a file: for reading, letting nobody delete or replace it meanwhile.
  HANDLE held = CreateFileW(widen(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The handle closes after about 300 ms, so the rename succeeds only if renameReplacing keeps
  // trying for at least that long.
  std::thread release([held] {
    Sleep(300);
    CloseHandle(held);
  });
  Failure f = renameReplacing(temp, target);
  // The join comes before the assertion, because ASSERT returns from the test on failure and
  // destroying a thread not yet joined ends the whole program.
  release.join();
  ASSERT_FALSE(f) << *f;
  EXPECT_EQ(*readFile(target), "new");
}

TEST_F(WindowsFiles, RenameFailsWithTheSystemsTextWhenTheFileStaysHeld) {
  ASSERT_FALSE(makeFolders(root));
  std::string target = joinPath(root, "data.json"), temp = target + ".tmp";
  ASSERT_FALSE(writeFlushed(target, "old"));
  ASSERT_FALSE(writeFlushed(temp, "new"));
  HANDLE held = CreateFileW(widen(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Nobody lets go of the file during this call, so renameReplacing has to give up by itself.
  Failure f = renameReplacing(temp, target);
  // Closed before the assertions, so that an early return can't leave the file held while TearDown
  // deletes it.
  CloseHandle(held);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->rfind("rename " + temp + " " + target + ": ", 0), 0u) << *f;
  // A failed rename leaves both files as they were, so the old content is not lost and the new can
  // be tried again.
  EXPECT_EQ(*readFile(target), "old");
  EXPECT_EQ(*readFile(temp), "new");
}
