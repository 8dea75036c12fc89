/*
 * Follows writeFileSafe through its stages: make the folder, write the bytes to a ".tmp" file
 * beside the target, then rename that over the target. Tests block one stage at a time and check
 * what is left on disk; in those that begin with a saved file, the old content must survive. An
 * unset Failure means success, and a set one carries text naming the step or file that failed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "host/files.h"
#include "host/folders.h"
#include "storage/locations.h"
#include "storage/safe_write.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

using SafeWrite = TempHome;

// Stands in for the rename step through the third argument of writeFileSafe. It touches no file,
// so the finished temporary stays where it was written.
Failure refuseRename(const std::string& from, const std::string& to) {
  return "rename " + from + " " + to + ": Invalid cross-device link";
}

TEST_F(SafeWrite, FirstWriteCreatesTheMissingConfigurationFolderForItsOwnerOnly) {
  ASSERT_FALSE(fs::exists(configDir()));
  ASSERT_FALSE(writeFileSafe(dataPath(), "{\"forms\":[]}"));
  EXPECT_EQ(slurp(dataPath()), "{\"forms\":[]}");
  EXPECT_FALSE(fs::exists(dataPath() + ".tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(configDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(dataPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SafeWrite, AConfigurationFolderLeftOpenToOthersIsClosedByTheNextWrite) {
  fs::create_directories(configDir());
  // The mode is set explicitly because the one create_directories gives depends on the umask of
  // the run.
  fs::permissions(configDir(), fs::perms(0755));
  ASSERT_FALSE(writeFileSafe(dataPath(), "[]"));
  EXPECT_EQ(static_cast<unsigned>(fs::status(configDir()).permissions()) & 0777, 0700u);
}

TEST_F(SafeWrite, ALinkPlantedAsTheTemporaryFileIsReplacedNeverFollowed) {
  const fs::path victim = root / "victim";
  std::ofstream(victim) << "keep";
  fs::create_directories(configDir());
  // If the write went through this link, "new" would land in the victim, and the rename would then
  // put the link itself in place of data.json.
  fs::create_symlink(victim, dataPath() + ".tmp");
  ASSERT_FALSE(writeFileSafe(dataPath(), "new"));
  EXPECT_EQ(slurp(victim.string()), "keep");
  // symlink_status does not follow links, so this tells a real file from a link that leads to one.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dataPath())));
  EXPECT_EQ(slurp(dataPath()), "new");
}

TEST_F(SafeWrite, ReplacesTheWholeContentIncludingLongerAndEmptyContent) {
  const std::string path = dataPath();
  // Each content is shorter than the one before, 100000 bytes, then 3, then none, so any tail left
  // from an earlier write would show.
  for (std::string bytes : {std::string(100000, 'x'), std::string("[1]"), std::string()}) {
    ASSERT_FALSE(writeFileSafe(path, bytes));
    EXPECT_EQ(slurp(path), bytes);
  }
}

TEST_F(SafeWrite, FailedRenameLeavesTheOldFileAndTheTemporaryBesideIt) {
  ASSERT_FALSE(writeFileSafe(dataPath(), "old"));
  Failure failed = writeFileSafe(dataPath(), "new", &refuseRename);
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find("rename"), std::string::npos) << *failed;
  EXPECT_EQ(slurp(dataPath()), "old");
  EXPECT_EQ(slurp(dataPath() + ".tmp"), "new");
}

TEST_F(SafeWrite, RenameOntoAFolderFailsAndLeavesItsContent) {
  fs::create_directories(fs::path(dataPath()) / "inner");
  std::ofstream(fs::path(dataPath()) / "inner" / "kept") << "kept";
  Failure failed = writeFileSafe(dataPath(), "new");
  ASSERT_TRUE(failed);
  EXPECT_EQ(slurp(fs::path(dataPath()) / "inner" / "kept"), "kept");
  EXPECT_EQ(slurp(dataPath() + ".tmp"), "new");
}

TEST_F(SafeWrite, FailedTemporaryWriteLeavesTheOldFile) {
  ASSERT_FALSE(writeFileSafe(dataPath(), "old"));
  // A folder under the temporary's name keeps the file from being opened, so the failure comes
  // before the rename and data.json is not touched.
  fs::create_directory(dataPath() + ".tmp");
  Failure failed = writeFileSafe(dataPath(), "new");
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find("data.json.tmp"), std::string::npos) << *failed;
  EXPECT_EQ(slurp(dataPath()), "old");
}

TEST_F(SafeWrite, FolderThatCannotBeCreatedIsReported) {
  // The configuration folder would lie below this path, and a folder cannot be made under a
  // regular file.
  std::ofstream(root / "config") << "a file where the folder should be";
  Failure failed = writeFileSafe(dataPath(), "x");
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find("mkdir"), std::string::npos) << *failed;
}

TEST_F(SafeWrite, LeftoverTemporaryFileIsEmptiedFirst) {
  fs::create_directories(configDir());
  // Two bytes written over these 5000 without emptying the file would leave "{}" followed by 4998
  // z's.
  std::ofstream(dataPath() + ".tmp") << std::string(5000, 'z');
  ASSERT_FALSE(writeFileSafe(dataPath(), "{}"));
  EXPECT_EQ(slurp(dataPath()), "{}");
}

}  // namespace
