/*
 * Exercises the file helpers on real files below the fixture's temporary root. Two result styles
 * meet here: writing, removing, renaming and folder-making return something that is true on
 * failure, while creating, reading and querying status return something that is true on success.
 * That is why EXPECT_FALSE often marks the good outcome.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/files.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

using HostFiles = TempHome;

TEST(Paths, JoinAndParentAsATable) {
  struct Join { const char* folder; const char* name; const char* want; };
  // A trailing slash is not doubled, an absolute name replaces the folder, and an empty folder
  // yields the bare name.
  const Join joins[] = {
      {"/a/b", "c.json", "/a/b/c.json"}, {"/a/b/", "c", "/a/b/c"}, {"", "c", "c"},
      {"/a", "/abs/x", "/abs/x"},        {"/", "etc", "/etc"},     {"/a", "טופס 1.pdf", "/a/טופס 1.pdf"},
  };
  for (const auto& j : joins) EXPECT_EQ(joinPath(j.folder, j.name), j.want) << j.folder << " + " << j.name;
  struct Parent { const char* path; const char* want; };
  const Parent parents[] = {{"/a/b/c.json", "/a/b"}, {"/a", "/"}, {"c.json", "."}, {"a/b", "a"}};
  for (const auto& p : parents) EXPECT_EQ(parentFolder(p.path), p.want) << p.path;
}

TEST_F(HostFiles, ExclusiveCreateTellsAnExistingNameFromAFailure) {
  const std::string path = (root / "new.pdf").string();
  auto first = createNew(path);
  ASSERT_TRUE(first);
  // The outer result tells whether the call worked, the inner one whether this call made the file.
  // An existing name is therefore a success holding false.
  EXPECT_TRUE(*first);
  EXPECT_EQ(fs::file_size(path), 0u);
  auto second = createNew(path);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  auto missingFolder = createNew((root / "nowhere" / "x.pdf").string());
  ASSERT_FALSE(missingFolder);
  // Searching with rfind at position 0 is a prefix test, which leaves the system's own error text
  // open.
  EXPECT_EQ(missingFolder.error().rfind("create " + (root / "nowhere" / "x.pdf").string() + ": ", 0), 0u)
      << missingFolder.error();
}

TEST_F(HostFiles, FillingWritesOnlyAFileThatExistsAndNeverThroughALink) {
  const std::string path = (root / "reserved.docx").string();
  EXPECT_TRUE(fillExisting(path, "x"));
  EXPECT_FALSE(fs::exists(path));
  // The old text is longer than the new, so a write without truncation would leave a visible tail.
  std::ofstream(path) << "old and longer";
  EXPECT_FALSE(fillExisting(path, "new"));
  EXPECT_EQ(slurp(path), "new");
  const std::string link = (root / "link.docx").string();
  fs::create_symlink(path, link);
  EXPECT_TRUE(fillExisting(link, "through the link"));
  EXPECT_EQ(slurp(path), "new");
}

TEST_F(HostFiles, StatusReadRemoveAndRename) {
  const std::string file = (root / "a.json").string();
  // A missing file is a valid status, not an error.
  auto missing = fileStatus(file);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind, FileStatus::Missing);
  EXPECT_FALSE(readFile(file));
  EXPECT_FALSE(removeFile(file));  // already gone is no failure

  ASSERT_FALSE(writeFlushed(file, "12345"));
  auto there = fileStatus(file);
  ASSERT_TRUE(there);
  EXPECT_EQ(there->kind, FileStatus::File);
  EXPECT_EQ(there->size, 5u);
  EXPECT_EQ(*readFile(file), "12345");
  EXPECT_EQ(fileStatus(root.string())->kind, FileStatus::Folder);
  EXPECT_FALSE(readFile(root.string()));

  const std::string other = (root / "b.json").string();
  std::ofstream(other) << "replaced";
  ASSERT_FALSE(renameReplacing(file, other));
  EXPECT_EQ(slurp(other), "12345");
  EXPECT_FALSE(fs::exists(file));
  ASSERT_FALSE(removeFile(other));
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(HostFiles, FoldersAreMadeWithTheirParentsAndListedInByteOrder) {
  const std::string deep = (root / "x" / "y" / "z").string();
  ASSERT_FALSE(makeFolders(deep));
  // Repeating the call on existing folders must succeed as well.
  ASSERT_FALSE(makeFolders(deep));
  // Created out of order on purpose: "A" is 0x41, "a" 0x61, "b" 0x62, and the Hebrew letter starts
  // with 0xD7 in UTF-8, so it comes last.
  for (const char* name : {"b", "a", "ב", "A"}) std::ofstream(fs::path(deep) / name) << name;
  EXPECT_EQ(folderNames(deep), (std::vector<std::string>{"A", "a", "b", "ב"}));
  EXPECT_TRUE(folderNames((root / "none").string()).empty());
  EXPECT_FALSE(flushFolder(deep));
  std::ofstream(root / "file") << "in the way";
  auto failed = makeFolders((root / "file" / "inner").string());
  ASSERT_TRUE(failed);
  // The message names the path component that blocked the way, not the deeper folder that was
  // asked for.
  EXPECT_EQ(failed->rfind("mkdir " + (root / "file").string() + ": ", 0), 0u) << *failed;
}

}  // namespace
