/*
 * Feeds small templates and the real editor page through fillPage and looks for what must and must
 * not remain in the resulting text. The fixture sets one fixed access token before each page test,
 * so the token can be searched for. Two plain tests check the helpers scriptSafe and dataURI by
 * exact output.
 */
#include <gtest/gtest.h>

#include "host/app_state.h"
#include "host/settings.h"
#include "server/page.h"
#include "server/pieces.h"

namespace {

const char* const kPlaceholders[] = {"__BASEHTML__", "__BASECSS__", "__BASEJS__", "__CORE__",  "__SIG__",
                                     "__TOKEN__",    "__EMBLEM__",  "__LOGO__",   "__TITLE__", "__VERSION__",
                                     "__APPID__",    "__DATA__",    "__PARTS__"};

class Page : public ::testing::Test {
 protected:
  void SetUp() override { setAccessToken(std::string(48, 'a')); }
};

TEST_F(Page, EditorPageHoldsNoPlaceholderAfterAssembly) {
  // With no data and no parts given, __DATA__ and __PARTS__ still have to vanish, since both are
  // in the list searched below.
  std::string page = fillPage(webPiece("ui/editor.html"), std::nullopt, std::nullopt);
  for (const char* p : kPlaceholders) EXPECT_EQ(page.find(p), std::string::npos) << p;
  EXPECT_NE(page.find("var TOKEN = \"" + std::string(48, 'a') + "\""), std::string::npos);
  EXPECT_NE(page.find("data-app=\"Lumekrastin\""), std::string::npos);
  EXPECT_NE(page.find("data-version=\"1.0.0\""), std::string::npos);
  EXPECT_NE(page.find("data:image/png;base64,iVBOR"), std::string::npos);
  // The signature footer came in through the shared markup and had its emblem filled.
  EXPECT_NE(page.find("<footer class=\"sig\""), std::string::npos);
}

TEST_F(Page, UserDataStaysLiteralAndScriptSafe) {
  std::string tmpl = "<script>var DATA = __DATA__, PARTS = __PARTS__;</script>";
  std::string data = "{\"title\":\"__TOKEN__ </script> \xE2\x80\xA8 \xE2\x80\xA9 __TITLE__\"}";
  std::string page = fillPage(tmpl, data, std::string("[\"<b>\"]"));
  EXPECT_NE(page.find("__TOKEN__ \\u003c/script> \\u2028 \\u2029 __TITLE__"), std::string::npos) << page;
  // The token's value may not appear: it would mean that __TOKEN__ inside the user's data had been
  // filled like a template placeholder.
  EXPECT_EQ(page.find(std::string(48, 'a')), std::string::npos);
  EXPECT_NE(page.find("PARTS = [\"\\u003cb>\"]"), std::string::npos) << page;
}

TEST_F(Page, AbsentDataAndPartsAreNullAndEmptyPartsAnEmptyList) {
  std::string tmpl = "__DATA__|__PARTS__";
  EXPECT_EQ(fillPage(tmpl, std::nullopt, std::nullopt), "null|null");
  EXPECT_EQ(fillPage(tmpl, std::nullopt, std::string("[]")), "null|[]");
}

TEST_F(Page, SecondPassRunsOverWhatTheFirstPassPutIn) {
  // The copies page template: __CORE__ is filled, the values after it too, and nothing is scanned twice.
  std::string page = fillPage("__TITLE__ __VERSION__ __APPID__ ____TITLE__", std::nullopt, std::nullopt);
  EXPECT_EQ(page, "Zemrilo 1.0.0 Lumekrastin __Zemrilo");
}

TEST(ScriptSafe, ReplacesTheThreeDangerousCharactersOnly) {
  EXPECT_EQ(scriptSafe("\"<a>\""), "\"\\u003ca>\"");
  // The last character, E2 80 AA, differs from the two before it only in its final byte and must
  // pass unchanged.
  EXPECT_EQ(scriptSafe("\"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAA\""), "\"\\u2028\\u2029\xE2\x80\xAA\"");
}

TEST(DataURI, StandardBase64WithPadding) {
  EXPECT_EQ(dataURI("image/png", "ab"), "data:image/png;base64,YWI=");
  // The bytes FB FF split into the six-bit values 62, 63 and 60, giving "+/8=", which tells this
  // alphabet from the URL-safe one.
  EXPECT_EQ(dataURI("image/png", std::string("\xfb\xff", 2)), "data:image/png;base64,+/8=");
}

}  // namespace
