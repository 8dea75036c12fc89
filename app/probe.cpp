#include "app/probe.h"

#include "common/http_client.h"
#include "host/settings.h"

namespace {

// The first match of prefix + one or more characters of the class + closing quote, as the
// leftmost match of the pattern prefix([class]+)" would find it.
template <class Allowed>
bool firstMatch(std::string_view text, std::string_view prefix, Allowed allowed, std::string& group) {
  size_t at = 0;
  while ((at = text.find(prefix, at)) != std::string_view::npos) {
    size_t i = at + prefix.size();
    size_t j = i;
    while (j < text.size() && allowed(text[j])) j++;
    if (j > i && j < text.size() && text[j] == '"') {
      group.assign(text.substr(i, j - i));
      return true;
    }
    at++;
  }
  return false;
}

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool versionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool lowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

Probe scanPage(std::string_view page) {
  Probe p;
  std::string id;
  if (!firstMatch(page, "data-app=\"", letter, id) || id != appID) return p;
  p.found = true;
  firstMatch(page, "data-version=\"", versionChar, p.version);
  firstMatch(page, "var TOKEN = \"", lowerHex, p.token);
  return p;
}

Probe running(const std::string& addr) {
  HttpRequest req;
  req.url = "http://" + addr + "/";
  req.timeout = std::chrono::seconds(3);
  req.maxBody = 8388608;
  HttpAnswer a = httpExchange(req);
  // What was read counts even when reading ended with an error.
  if (!a.answered) return {};
  return scanPage(a.body);
}

void askToQuit(const std::string& addr, const std::string& token) {
  HttpRequest req;
  req.method = "POST";
  req.url = "http://" + addr + "/api/quit";
  req.body = "{}";
  req.headers = {{"X-Token", token}, {"Content-Type", ""}, {"Accept", ""}};
  req.timeout = std::chrono::seconds(3);
  httpExchange(req);
}
