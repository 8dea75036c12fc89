#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

// One HTTP exchange through libcurl with a total time limit (connecting, sending, waiting and
// reading together) and a cap on the bytes of the body kept.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // an empty value leaves curl's own out
  std::string body;
  std::chrono::milliseconds timeout{3000};
  std::size_t maxBody = 1 << 20;
  std::string caFile;  // empty: the system's certificate authorities
};

struct HttpAnswer {
  bool answered = false;  // a status line arrived
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final answer, as received
  std::string body;       // what was read, up to maxBody, even when reading ended with an error
  bool complete = false;  // the body was read to its end (not cut, no error)
  std::string error;
};

HttpAnswer httpExchange(const HttpRequest& req);
