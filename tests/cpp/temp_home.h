// A temporary home for tests of the storage and of the calls that store: a fresh folder under /tmp
// for every test, removed after it, with HOME, the configuration folder and Documents pointing into
// it (root/home, root/config, root/docs; none of them made yet).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        std::string("/tmp/zemrilo-") + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
        "-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (root / "docs").c_str(), 1);
  }
  void TearDown() override {
    if (!root.empty()) std::filesystem::remove_all(root);
  }

  std::filesystem::path root;
};

// The whole content of a file, byte for byte; empty when there is none.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
