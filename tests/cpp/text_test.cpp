#include <gtest/gtest.h>

#include "common/text.h"

TEST(KeyMatches, LetterCaseAsideAsATable) {
  const struct {
    const char* given;
    const char* name;
    bool match;
  } cases[] = {
      {"name", "name", true},         {"NAME", "name", true},       {"Name", "name", true},
      {"linktext", "linkText", true}, {"X-TOKEN", "X-Token", true}, {"nam", "name", false},
      {"names", "name", false},       {"", "name", false},          {"n\xC3\xA1me", "name", false},
      {"\xE2\x84\xAAind", "kind", true},  // the Kelvin sign folds to k
      {"\xC5\xBFize", "size", true},      // the long s folds to s
      {"\xC5\xBFize", "kize", false},
  };
  for (const auto& c : cases) EXPECT_EQ(keyMatches(c.given, c.name), c.match) << c.given << " / " << c.name;
}
