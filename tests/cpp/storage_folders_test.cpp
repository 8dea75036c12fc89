/*
 * Checks how the configuration, documents and output folders follow from environment variables and
 * a user-dirs.dirs file. The fixture clears two of the variables TempHome sets, so a test starts
 * from HOME and adds back what it needs. Tests change the environment and ask again, so an answer
 * remembered from an earlier call would fail them. Asking for the configuration folder must leave
 * the disk alone, whereas asking for the output folder creates it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/folders.h"
#include "storage/locations.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

// Only HOME is set: the folders must come from it alone unless a test says otherwise.
class Folders : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // The base SetUp has to run first: it makes root, from which this path is built. The home
    // folder itself is not created here.
    home = (root / "home").string();
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
  }
  void userDirs(const std::string& base, const std::string& text) {
    fs::create_directories(base);
    std::ofstream(fs::path(base) / "user-dirs.dirs") << text;
  }
  std::string home;
};

TEST_F(Folders, ConfigurationFolderFollowsXdgConfigHome) {
  EXPECT_EQ(configDir(), home + "/.config/Lumekrastin");
  ::setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
  EXPECT_EQ(configDir(), (root / "cfg" / "Lumekrastin").string());
  EXPECT_EQ(dataPath(), (root / "cfg" / "Lumekrastin" / "data.json").string());
  EXPECT_EQ(draftPath(), (root / "cfg" / "Lumekrastin" / "draft.json").string());
  EXPECT_EQ(prefsPath(), (root / "cfg" / "Lumekrastin" / "prefs.json").string());
  EXPECT_EQ(backupDir(), (root / "cfg" / "Lumekrastin" / "backups").string());
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(configDir(), home + "/.config/Lumekrastin");
  // Working out the path must not create the folder as a side effect.
  EXPECT_FALSE(fs::exists(configDir()));
}

TEST_F(Folders, WithoutAnyHomeTheTemporaryFolderServes) {
  ::setenv("HOME", "", 1);
  // The password database may still name a home; only when it does not is the temporary folder used.
  std::string dir = configDir();
  EXPECT_TRUE(dir == (root / "tmp" / "Lumekrastin").string() || dir.ends_with("/.config/Lumekrastin")) << dir;
}

struct DocumentsCase {
  const char* userDirs;  // nullptr: no file
  std::string want;      // relative to home when it does not start with a slash
};

TEST_F(Folders, DocumentsFolderComesFromUserDirsOrHome) {
  // A later line for the same variable wins, so "a" then "b" gives "b". A relative value or an
  // unclosed quote falls back to Documents, while a value without quotes is accepted.
  const DocumentsCase cases[] = {
      {nullptr, "Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "Dokumente"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/מסמכים\"\n", "מסמכים"},
      {"XDG_DOCUMENTS_DIR=\"${HOME}/Docs\"\n", "Docs"},
      {"XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "b"},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", "Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unclosed\n", "Documents"},
      {"XDG_DOCUMENTS_DIRX=\"$HOME/no\"\n", "Documents"},
      {"XDG_DOCUMENTS_DIR=$HOME/Bare\n", "Bare"},
  };
  const std::string base = home + "/.config";
  for (const auto& c : cases) {
    fs::remove_all(base);
    if (c.userDirs) userDirs(base, c.userDirs);
    // "Docs" becomes home + "/Docs", while "/srv/shared docs" is compared as it stands. An empty
    // want is not allowed, since front() needs a character.
    std::string want = c.want.front() == '/' ? c.want : home + "/" + c.want;
    EXPECT_EQ(documentsDir(), want) << (c.userDirs ? c.userDirs : "(no file)");
  }
}

TEST_F(Folders, DocumentsVariableComesFirstAndUserDirsFollowTheConfigBase) {
  // The file lies in root/cfg and not in home/.config, so it is found only if the lookup follows
  // XDG_CONFIG_HOME; $HOME inside it still means home.
  userDirs((root / "cfg").string(), "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  ::setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
  EXPECT_EQ(documentsDir(), home + "/Papers");
  ::setenv("XDG_DOCUMENTS_DIR", (root / "direct").c_str(), 1);
  EXPECT_EQ(documentsDir(), (root / "direct").string());
}

TEST_F(Folders, OutputFolderIsCreatedOnEveryAsk) {
  ::setenv("XDG_DOCUMENTS_DIR", (root / "docs").c_str(), 1);
  const std::string want = (root / "docs" / "Zemrilo").string();
  EXPECT_EQ(outputDir(), want);
  EXPECT_TRUE(fs::is_directory(want));
  // This removes the parent too, so the next call has to make both levels again.
  fs::remove_all(root / "docs");
  EXPECT_EQ(outputDir(), want);
  EXPECT_TRUE(fs::is_directory(want));
}

TEST_F(Folders, OutputFolderThatCannotBeCreatedStillGivesItsPath) {
  // With a regular file in the parent's place no folder can be made below it, yet the caller still
  // gets the path.
  std::ofstream(root / "docs") << "a file";
  ::setenv("XDG_DOCUMENTS_DIR", (root / "docs").c_str(), 1);
  EXPECT_EQ(outputDir(), (root / "docs" / "Zemrilo").string());
}

}  // namespace
