#pragma once
// A request as the frame hands it to a route, for tests that call routes and endpoints directly.
#include <string>

#include "server/frame.h"

inline Request testRequest(std::string method, const std::string& target, std::string body = "") {
  Request req;
  req.method = std::move(method);
  req.target = target;
  std::size_t q = target.find('?');
  req.path = target.substr(0, q);
  if (q != std::string::npos) req.query = target.substr(q + 1);
  req.body = std::move(body);
  return req;
}
