/*
 * Covers the small preferences record, an accepted flag and a map of seen keys, from its JSON text
 * to the file and back. Loading is lenient and gives starting values for a file it cannot read as
 * JSON, while saving reports failure through a value that is set on error. Changes go through
 * updatePrefs, which loads, applies a callback and saves as one step, so that concurrent changes
 * do not undo each other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "host/folders.h"
#include "storage/locations.h"
#include "storage/prefs.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

class PrefsFile : public TempHome {
 protected:
  // Writes raw text without going through savePrefs, so a test can plant content that saving would
  // not produce. The folder is made first because an ofstream does not create one.
  void store(const std::string& text) {
    fs::create_directories(configDir());
    std::ofstream(prefsPath(), std::ios::binary) << text;
  }
};

TEST_F(PrefsFile, MissingFileGivesTheStartingValues) {
  Prefs prefs = loadPrefs();
  EXPECT_FALSE(prefs.accepted);
  EXPECT_TRUE(prefs.seen.empty());
}

struct LoadCase {
  const char* file;
  bool accepted;
  std::map<std::string, bool> seen;
};

TEST_F(PrefsFile, LoadTakesOnlyMembersOfTheRightKind) {
  // Text that is not one whole JSON object gives the starting values, even if it begins well.
  // Inside a valid object a member of the wrong kind is skipped on its own: "b": 3 is dropped
  // while "a" and "c" stay. Key case is ignored, and the later of two equal keys wins.
  const LoadCase cases[] = {
      {"{\"accepted\": true, \"seen\": null}", true, {}},
      {"{\"accepted\": true, \"seen\": {\"a\": true, \"b\": 3, \"c\": false}}", true, {{"a", true}, {"c", false}}},
      {"not json at all", false, {}},
      {"{\"accepted\": true", false, {}},
      {"{\"accepted\": true} trailing", false, {}},
      {"[true]", false, {}},
      {"{\"accepted\": \"yes\", \"seen\": [\"a\"]}", false, {}},
      {"{\"Accepted\": true, \"SEEN\": {\"x\": true}}", true, {{"x", true}}},
      {"{\"accepted\": true, \"accepted\": false}", false, {}},
      {"{\"accepted\": 12, \"seen\": {\"n\": true}}", false, {{"n", true}}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    store(c.file);
    Prefs prefs = loadPrefs();
    EXPECT_EQ(prefs.accepted, c.accepted) << c.file;
    EXPECT_EQ(prefs.seen, c.seen) << c.file;
  }
}

TEST_F(PrefsFile, FileWithAZeroByteIsNotJson) {
  // The length is given because a plain literal would end at the zero byte: 18 bytes of JSON, the
  // zero and " tail" make 24. Without the tail this would be a valid record.
  store(std::string("{\"accepted\": true}\0 tail", 24));
  EXPECT_FALSE(loadPrefs().accepted);
}

TEST_F(PrefsFile, FileWithInvalidUtf8IsNotJson) {
  // The byte 0xff cannot occur in UTF-8. One bad key spoils the whole file, so the valid accepted
  // member is not taken either.
  store("{\"accepted\": true, \"seen\": {\"\xff\": true}}");
  Prefs prefs = loadPrefs();
  EXPECT_FALSE(prefs.accepted);
  EXPECT_TRUE(prefs.seen.empty());
}

TEST(MustJSON, IndentsByOneSpaceWithSeenKeysInByteOrder) {
  Prefs prefs;
  prefs.accepted = true;
  // Keys compare as unsigned bytes: 'Z' is 0x5A, 'a' is 0x61 and the Hebrew letter begins with
  // 0xD7, so they come out in that order.
  prefs.seen = {{"\xd7\x90-hebrew", true}, {"Zeta", true}, {"alpha", true}};
  EXPECT_EQ(mustJSON(prefs),
            "{\n \"accepted\": true,\n \"seen\": {\n  \"Zeta\": true,\n  \"alpha\": true,\n"
            "  \"\xd7\x90-hebrew\": true\n }\n}");
}

TEST(MustJSON, LeavesOutAnEmptySeen) {
  EXPECT_EQ(mustJSON(Prefs{}), "{\n \"accepted\": false\n}");
}

TEST(MustJSON, KeyThatIsNotUtf8GivesEmptyText) {
  Prefs prefs;
  // 0xC3 opens a two-byte sequence that never ends. The result is empty text and not an exception,
  // so a caller has to check for it before writing.
  prefs.seen = {{"\xc3", true}};
  EXPECT_EQ(mustJSON(prefs), "");
}

TEST(PrefsJSON, IsCompactWithSeenOnlyWhenPresent) {
  Prefs prefs;
  EXPECT_EQ(prefsJSON(prefs), "{\"accepted\":false}");
  prefs.accepted = true;
  prefs.seen = {{"ad\"1", true}};
  EXPECT_EQ(prefsJSON(prefs), "{\"accepted\":true,\"seen\":{\"ad\\\"1\":true}}");
}

TEST_F(PrefsFile, SaveWithEmptySeenWritesNoSeenMember) {
  Prefs prefs;
  prefs.accepted = true;
  // The result holds a value only on failure, so false here means the record was saved.
  ASSERT_FALSE(savePrefs(prefs));
  EXPECT_EQ(slurp(prefsPath()), "{\n \"accepted\": true\n}");
}

TEST_F(PrefsFile, SavedRecordLoadsBackTheSame) {
  Prefs prefs;
  prefs.accepted = true;
  prefs.seen = {{"ad-1", true}, {"מודעה", true}};
  ASSERT_FALSE(savePrefs(prefs));
  Prefs back = loadPrefs();
  EXPECT_TRUE(back.accepted);
  EXPECT_EQ(back.seen, prefs.seen);
}

TEST_F(PrefsFile, UnwritableRecordDoesNotEmptyTheFile) {
  Prefs good;
  good.accepted = true;
  ASSERT_FALSE(savePrefs(good));
  Prefs bad;
  bad.accepted = true;
  bad.seen = {{"\xff", true}};
  EXPECT_TRUE(savePrefs(bad));
  // An emptied file would load with accepted false, so this rules out that the failed save wrote
  // the empty text.
  EXPECT_TRUE(loadPrefs().accepted);
}

TEST_F(PrefsFile, FailedSaveIsReported) {
  std::ofstream(root / "config") << "not a folder";
  Prefs prefs;
  EXPECT_TRUE(savePrefs(prefs));
}

}  // namespace

namespace {

// Each change loads, changes and saves under the one lock: none may undo another made at the same moment.
TEST_F(PrefsFile, ChangesAtTheSameMomentAreAllKept) {
  // Twelve threads each add a key of their own and one more sets accepted. If two of them loaded
  // the same state, the later save would drop the other's change and the count would fall below
  // 12.
  constexpr int count = 12;
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([i] { EXPECT_FALSE(updatePrefs([i](Prefs& p) { p.seen["ad" + std::to_string(i)] = true; })); });
  threads.emplace_back([] { EXPECT_FALSE(updatePrefs([](Prefs& p) { p.accepted = true; })); });
  for (auto& t : threads) t.join();
  Prefs back = loadPrefs();
  EXPECT_TRUE(back.accepted);
  EXPECT_EQ(back.seen.size(), static_cast<std::size_t>(count));
}

}  // namespace
