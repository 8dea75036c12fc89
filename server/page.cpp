/*
 * Builds a page by running a template through one substitution helper three times. Each pass walks
 * the result of the pass before it, so a marker carried in by an inserted piece can still be
 * filled later, while job data enters in the last pass and is not scanned. Images travel inside
 * the page as base64 data URIs, and JSON is escaped before it goes in.
 */
#include "server/page.h"

#include <utility>
#include <vector>

#include "common/base64.h"
#include "common/json.h"
#include "host/app_state.h"
#include "host/settings.h"
#include "server/pieces.h"

namespace {

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

// One left-to-right scan: what is put in is never looked at again.
std::string scan(std::string_view text, const Pairs& values) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t at = text.find("__", i);
    if (at == std::string_view::npos) break;
    bool hit = false;
    // Names are tried in list order and the first that fits wins, so a name that begins another
    // one must stand after it.
    for (const auto& [name, value] : values) {
      if (text.compare(at, name.size(), name) == 0) {
        out.append(text, i, at - i);
        out.append(value);
        i = at + name.size();
        hit = true;
        break;
      }
    }
    if (!hit) {
      // Only one underscore is passed over, since a marker may begin at the next: in "___SIG__"
      // the try at 0 fails and the one at 1 fits.
      out.append(text, i, at + 1 - i);
      i = at + 1;
    }
  }
  out.append(text, i, std::string_view::npos);
  return out;
}

std::string replaceEvery(std::string_view text, std::string_view name, std::string_view value) {
  return scan(text, {{name, value}});
}

}  // namespace

std::string dataURI(std::string_view type, std::string_view bytes) {
  return "data:" + std::string(type) + ";base64," + base64Encode(bytes);
}

std::string scriptSafe(std::string_view json) {
  std::string out;
  out.reserve(json.size() + 16);
  for (size_t i = 0; i < json.size(); i++) {
    char c = json[i];
    // Valid JSON has this character only inside strings, where the escape decodes back to it, so
    // the data keeps its meaning and cannot spell a closing script tag.
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string signatureFooter() {
  std::string_view sig = webPiece("ui/sig.html");
  while (!sig.empty() && (sig.back() == '\n' || sig.back() == '\r' || sig.back() == ' ')) sig.remove_suffix(1);
  return std::string(sig) + "\n";
}

std::string fillPage(std::string_view tmpl, const std::optional<std::string>& data,
                     const std::optional<std::string>& parts) {
  std::string page = scan(tmpl, {{"__BASEHTML__", webPiece("ui/base.html")},
                                 {"__BASECSS__", webPiece("ui/base.css")},
                                 {"__BASEJS__", webPiece("ui/base.js")},
                                 {"__CORE__", webPiece("core/core.js")}});
  page = replaceEvery(page, "__SIG__", signatureFooter());
  // Encoded once, on the first call, and kept until the process ends.
  static const std::string emblem = dataURI("image/png", webPiece("ui/emblem.png"));
  static const std::string logo = dataURI("image/png", webPiece("ui/logo.png"));
  std::string dataText = data ? scriptSafe(*data) : "null";
  std::string partsText = parts ? scriptSafe(*parts) : "null";
  return scan(page, {{"__TOKEN__", accessToken()},
                     {"__EMBLEM__", emblem},
                     {"__LOGO__", logo},
                     {"__TITLE__", appTitle},
                     {"__VERSION__", appVersion},
                     {"__APPID__", appID},
                     {"__DATA__", dataText},
                     {"__PARTS__", partsText}});
}
