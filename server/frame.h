#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One HTTP request as the frame hands it to a route. The body is read up to the 40 MiB limit;
// bodyCut tells that more bytes followed, which the routes never see.
struct Request {
  std::string method;
  std::string target;  // as received: path and query
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool bodyCut = false;

  // First header of that name (letter case ignored), or the empty text.
  std::string header(std::string_view name) const;
  // First value of a query parameter, or the empty text.
  std::string param(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A body that stays the same for the life of the process (the editor page): every answer points
  // at it, so serving it costs no copy of a quarter of a megabyte.
  std::shared_ptr<const std::string> fixedBody;

  std::string_view text() const { return fixedBody ? std::string_view(*fixedBody) : std::string_view(body); }
};

// What an endpoint gives back: nothing ({"ok": true}), a JSON value, or a failure message.
struct ApiResult {
  enum Kind { Nothing, Value, Failure } kind = Nothing;
  std::string text;  // the JSON text of a value, or the failure message
  int status = 400;  // of a failure
};
inline ApiResult apiOk() { return {}; }
inline ApiResult apiValue(std::string json) { return {ApiResult::Value, std::move(json)}; }
inline ApiResult apiFail(std::string message) { return {ApiResult::Failure, std::move(message)}; }
// A request made from a state that has changed since: the caller should load it again.
inline ApiResult apiConflict(std::string message) { return {ApiResult::Failure, std::move(message), 409}; }

using Route = std::function<Response(const Request&)>;
using Endpoint = std::function<ApiResult(const Request&)>;

inline constexpr std::string_view badBody = "המידע שנשלח לא תקין";

Response plainText(int status, std::string_view text);
Response writeHTML(std::string page);
Response writeHTML(std::shared_ptr<const std::string> page);
Response noContent();

// The guard around every /api/ endpoint: token, method, then the endpoint's result as JSON.
Route apiRoute(Endpoint endpoint);

using RouteTable = std::vector<std::pair<std::string, Route>>;

// The entry point of every request: the host check, then the route of the path.
Response checkHost(const Request& req, const RouteTable& routes);

// What the server learns from a request's header alone, before it reads any body: the refusal of
// the host check or of an /api/ route's guard, and whether the route reads the body at all (only
// the /api/ routes do).
struct Admission {
  std::optional<Response> refusal;
  bool readsBody = false;
};
Admission admit(const Request& head, const RouteTable& routes);

// What the server is given: the admission of a header, then the answer of the whole request.
struct Entry {
  std::function<Admission(const Request&)> admit;
  Route route;
};
