/*
 * Checks that newToken gives 48 lower-case hexadecimal digits and does not repeat itself within
 * fifty calls. It also checks how scanPage reads the mark, version and token out of page text.
 * That second test is a table: each row's page goes through scanPage, and the resulting Probe is
 * compared with the row field by field.
 */
#include <gtest/gtest.h>

#include <set>

#include "host/app_state.h"
#include "app/probe.h"

TEST(Token, FortyEightLowercaseHexDigitsNewEachTime) {
  std::set<std::string> seenTokens;
  for (int i = 0; i < 50; i++) {
    std::string t = newToken();
    ASSERT_EQ(t.size(), 48u);
    for (char c : t) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << t;
    seenTokens.insert(t);
  }
  // The set drops duplicates, so a single repeated token would leave 49 entries here.
  EXPECT_EQ(seenTokens.size(), 50u);
}

struct ScanCase {
  const char* what;
  const char* page;
  bool found;
  const char* version;
  const char* token;
};

TEST(ScanPage, FirstMatchOfEachMarkAsATable) {
  const ScanCase cases[] = {
      {"our page", R"(<html data-app="Lumekrastin" data-version="1.0.0"><script>var TOKEN = "ab12";</script>)", true,
       "1.0.0", "ab12"},
      {"another program", R"(<html data-app="Other" data-version="1.0.0">var TOKEN = "ab")", false, "", ""},
      {"no mark", R"(<html><script>var TOKEN = "ab";</script>)", false, "", ""},
      {"first data-app counts", R"(<a data-app="Other"><b data-app="Lumekrastin">)", false, "", ""},
      {"a mark that does not match is skipped", R"(data-app="" data-app="Lumekrastin" data-version="2")", true, "2",
       ""},
      {"no version, token present", R"(data-app="Lumekrastin" var TOKEN = "ff")", true, "", "ff"},
      {"version with letters is no version", R"(data-app="Lumekrastin" data-version="1.0b")", true, "", ""},
      {"upper-case token does not match", R"(data-app="Lumekrastin" var TOKEN = "AB" var TOKEN = "cd")", true, "",
       "cd"},
      {"identifier longer than ours", R"(data-app="LumekrastinX")", false, "", ""},
  };
  for (const ScanCase& c : cases) {
    Probe p = scanPage(c.page);
    // The row's name goes into each message because all rows fail at the same few lines.
    EXPECT_EQ(p.found, c.found) << c.what;
    EXPECT_EQ(p.version, c.version) << c.what;
    EXPECT_EQ(p.token, c.token) << c.what;
  }
}
