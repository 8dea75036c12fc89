#include "app/probe.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <optional>

#include "host/settings.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One exchange with a copy of the program on this machine, 3 seconds in all: connecting, sending,
// the answer's header and its body. The body is kept up to maxBody, and what came counts even when
// reading it ended with an error. Nothing when no answer's header arrived.
std::optional<std::string> loopbackExchange(const std::string& addr, http::request<http::string_body> req,
                                            std::size_t maxBody) {
  std::size_t colon = addr.rfind(':');
  beast::error_code ec;
  auto ip = asio::ip::make_address_v4(addr.substr(0, colon), ec);
  if (ec || colon == std::string::npos) return std::nullopt;
  tcp::endpoint at(ip, static_cast<unsigned short>(std::stoi(addr.substr(colon + 1))));
  req.set(http::field::host, addr);
  req.prepare_payload();

  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.expires_after(std::chrono::seconds(3));
  auto step = [&](auto start) {
    ec = {};
    start([&](beast::error_code e, auto&&...) { ec = e; });
    ioc.restart();
    ioc.run();
    return !ec;
  };
  beast::flat_buffer buf;
  http::response_parser<http::buffer_body> parser;
  parser.body_limit(boost::none);
  if (!step([&](auto done) { stream.async_connect(at, done); })) return std::nullopt;
  if (!step([&](auto done) { http::async_write(stream, req, done); })) return std::nullopt;
  if (!step([&](auto done) { http::async_read_header(stream, buf, parser, done); })) return std::nullopt;
  std::string body;
  char chunk[1 << 16];
  while (!parser.is_done() && body.size() < maxBody) {
    std::size_t room = std::min(sizeof chunk, maxBody - body.size());
    parser.get().body().data = chunk;
    parser.get().body().size = room;
    bool ok = step([&](auto done) { http::async_read(stream, buf, parser, done); });
    body.append(chunk, room - parser.get().body().size);
    if (!ok && ec != http::error::need_buffer) break;
  }
  return body;
}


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
  auto page = loopbackExchange(addr, http::request<http::string_body>{http::verb::get, "/", 11}, 8388608);
  if (!page) return {};
  return scanPage(*page);
}

void askToQuit(const std::string& addr, const std::string& token) {
  http::request<http::string_body> req{http::verb::post, "/api/quit", 11};
  req.set("X-Token", token);
  req.body() = "{}";
  loopbackExchange(addr, std::move(req), 0);
}
