/*
 * Decides which route a request may reach and shapes the answers. admit judges the header alone,
 * before any body is read; checkHost then takes the request and calls its route, and a route made
 * by apiRoute checks token and method before its endpoint runs. Both passes go through hostAllowed
 * and apiRefusal, so the early verdict and the later one follow the same rules. Nothing here
 * changes the route table.
 */
#include "server/frame.h"

#include <sodium.h>

#include <exception>

#include "common/json.h"
#include "common/text.h"
#include "host/app_state.h"

namespace {

// A + becomes a space and %41 becomes A (4 * 16 + 1 = 65); a % without two hex digits after it
// stays as it stands.
std::string unescapeQuery(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The lengths are compared first because sodium_memcmp reads the same count of bytes from both;
// its time does not tell where they differ. An empty access token matches nothing, not even an
// empty header.
bool tokenMatches(const std::string& given) {
  const std::string& want = accessToken();
  if (given.size() != want.size() || want.empty()) return false;
  return sodium_memcmp(given.data(), want.data(), want.size()) == 0;
}

Response jsonAnswer(int status, std::string body) {
  Response r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}};
  r.body = std::move(body);
  r.body += '\n';
  return r;
}

// Exactly one Host header, equal to the address served: a second one could tell another story
// to whatever reads the request after the check.
bool hostAllowed(const Request& req) {
  const std::string* host = nullptr;
  for (const auto& [k, v] : req.headers) {
    if (!keyMatches(k, "Host")) continue;
    if (host) return false;
    host = &v;
  }
  return host && *host == listenAddr();
}

std::optional<Response> apiRefusal(const Request& req) {
  if (!tokenMatches(req.header("X-Token"))) return plainText(403, "forbidden");
  if (req.method != "POST" && req.method != "GET") return plainText(405, "method");
  return std::nullopt;
}

// An exact path wins wherever "/" stands in the table, hence two passes. The result points into
// routes and is valid only as long as the table is.
const Route* routeOf(const Request& req, const RouteTable& routes) {
  for (const auto& [path, route] : routes)
    if (path == req.path) return &route;
  // "/" takes every path that no other route has.
  for (const auto& [path, route] : routes)
    if (path == "/") return &route;
  return nullptr;
}

// An unknown path under /api/ counts as unguarded: it falls to the "/" route, and admit reports
// that its body is not read.
bool guarded(const Request& req, const RouteTable& routes) {
  if (!req.path.starts_with("/api/")) return false;
  for (const auto& entry : routes)
    if (entry.first == req.path) return true;
  return false;
}

}  // namespace

std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (keyMatches(k, name)) return v;
  return {};
}

std::string Request::param(std::string_view name) const {
  std::string_view q = query;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    // Without the npos case, npos + 1 would wrap to 0 and the last pair would be read again
    // without end.
    q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
    size_t eq = pair.find('=');
    // The pair is split before it is decoded, so an escaped & or = stays part of its key or value.
    std::string key = unescapeQuery(pair.substr(0, eq));
    if (key == name) return eq == std::string_view::npos ? std::string() : unescapeQuery(pair.substr(eq + 1));
  }
  return {};
}

Response plainText(int status, std::string_view text) {
  Response r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}};
  r.body = std::string(text) + "\n";
  return r;
}

Response writeHTML(std::string page) {
  Response r;
  r.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}, {"X-Frame-Options", "DENY"}};
  r.body = std::move(page);
  return r;
}

Response writeHTML(std::shared_ptr<const std::string> page) {
  Response r = writeHTML(std::string());
  r.fixedBody = std::move(page);
  return r;
}

Response noContent() {
  Response r;
  r.status = 204;
  return r;
}

Route apiRoute(Endpoint endpoint) {
  return [endpoint = std::move(endpoint)](const Request& req) -> Response {
    if (auto refused = apiRefusal(req)) return *refused;
    ApiResult res;
    // Caught here, a throwing endpoint still gives the caller JSON, with status 500.
    try {
      res = endpoint(req);
    } catch (...) {
      return jsonAnswer(500, "{\"error\":\"" + std::string("משהו לא הצליח") + "\"}");
    }
    switch (res.kind) {
      case ApiResult::Failure: {
        std::string body = "{\"error\":";
        body += jsonQuote(res.text);
        body += "}";
        return jsonAnswer(res.status, body);
      }
      case ApiResult::Value:
        return jsonAnswer(200, res.text);
      case ApiResult::Nothing:
      default:
        return jsonAnswer(200, "{\"ok\":true}");
    }
  };
}

Response checkHost(const Request& req, const RouteTable& routes) {
  if (!hostAllowed(req)) return plainText(403, "forbidden");
  seen();
  const Route* route = routeOf(req, routes);
  return route ? (*route)(req) : plainText(404, "404 page not found");
}

Admission admit(const Request& head, const RouteTable& routes) {
  if (!hostAllowed(head)) return {plainText(403, "forbidden"), false};
  if (!guarded(head, routes)) return {};
  if (auto refused = apiRefusal(head)) return {std::move(refused), false};
  return {std::nullopt, true};
}
