#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/files.h"
#include "host/clock.h"
#include "storage/locations.h"
#include "storage/backups.h"
#include "storage/safe_write.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

class Backups : public TempHome {
 protected:
  // Backups of 2001-01-01 onwards, one per day, plus any extra names.
  void makeBackups(int days, std::initializer_list<const char*> extra = {}) {
    fs::create_directories(backupDir());
    for (int i = 0; i < days; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "data-2001-%02d-%02d.json", 1 + i / 28, 1 + i % 28);
      std::ofstream(fs::path(backupDir()) / name) << "[" << i << "]";
    }
    for (const char* name : extra) std::ofstream(fs::path(backupDir()) / name) << "x";
  }
};

std::string todaysBackup() { return (fs::path(backupDir()) / ("data-" + localDateKey() + ".json")).string(); }

// A save as "/api/data" makes it: the safe write of data.json, then the daily backup rule.
void save(std::string_view bytes) {
  ASSERT_FALSE(writeFileSafe(dataPath(), bytes));
  dailyBackup(dataPath(), bytes);
}

TEST(LocalDateKey, HasTheFixedWidthForm) {
  std::string key = localDateKey();
  ASSERT_EQ(key.size(), 10u);
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i == 4 || i == 7) EXPECT_EQ(key[i], '-');
    else EXPECT_TRUE(key[i] >= '0' && key[i] <= '9') << key;
  }
}

TEST_F(Backups, FirstSaveOfTheDayKeepsExactlyTheSavedBytesAndLaterSavesDoNot) {
  const std::string first = "{\"forms\":[{\"title\":\"טיול\"}],\"cur\":0}\n";
  save(first);
  EXPECT_EQ(slurp(todaysBackup()), first);
  // The backup is the saved file itself under a second name, not a second write of its bytes.
  EXPECT_TRUE(fs::equivalent(todaysBackup(), dataPath()));
  save("{\"second\":true}");
  EXPECT_EQ(slurp(todaysBackup()), first);
  EXPECT_EQ(slurp(dataPath()), "{\"second\":true}");
  EXPECT_EQ(folderNames(backupDir()).size(), 1u);
}

TEST_F(Backups, WhereNoLinkCanBeMadeTheBytesAreCopied) {
  // Nothing to link to stands in for a file system without links.
  dailyBackup((root / "no-such-file").string(), "[\"copied\"]");
  EXPECT_EQ(slurp(todaysBackup()), "[\"copied\"]");
  EXPECT_FALSE(fs::exists(todaysBackup() + ".tmp"));
}

TEST_F(Backups, NewDaysSaveDropsTheOldestDatedOneAndKeepsDataOld) {
  makeBackups(39, {"data-old"});
  ASSERT_EQ(folderNames(backupDir()).size(), 40u);
  save("{}");
  auto names = folderNames(backupDir());
  EXPECT_EQ(names.size(), 40u);
  EXPECT_FALSE(fs::exists(fs::path(backupDir()) / "data-2001-01-01.json"));
  EXPECT_TRUE(fs::exists(fs::path(backupDir()) / "data-2001-01-02.json"));
  EXPECT_TRUE(fs::exists(fs::path(backupDir()) / "data-old"));
  EXPECT_TRUE(fs::exists(todaysBackup()));
}

TEST_F(Backups, TrimDeletesNothingAtFortyAndOnlyNamesWithThePrefix) {
  makeBackups(39, {"notes.txt", "data-", "datax-1.json"});
  trimBackups();
  EXPECT_EQ(folderNames(backupDir()).size(), 42u);
  // "data-" itself counts and sorts before every date, so it goes first.
  makeBackups(41);
  trimBackups();
  EXPECT_EQ(folderNames(backupDir()).size(), 42u);
  EXPECT_FALSE(fs::exists(fs::path(backupDir()) / "data-"));
  EXPECT_FALSE(fs::exists(fs::path(backupDir()) / "data-2001-01-01.json"));
  EXPECT_TRUE(fs::exists(fs::path(backupDir()) / "data-2001-01-02.json"));
  EXPECT_TRUE(fs::exists(fs::path(backupDir()) / "notes.txt"));
  EXPECT_TRUE(fs::exists(fs::path(backupDir()) / "datax-1.json"));
}

TEST_F(Backups, TrimWithoutAFolderDoesNothing) {
  trimBackups();
  EXPECT_FALSE(fs::exists(backupDir()));
}

TEST_F(Backups, ExistingEntryOfTodayIsLeftAloneAndNothingIsTrimmed) {
  makeBackups(45);
  std::ofstream(todaysBackup()) << "earlier";
  save("{}");
  EXPECT_EQ(slurp(todaysBackup()), "earlier");
  EXPECT_EQ(folderNames(backupDir()).size(), 46u);
}

}  // namespace
