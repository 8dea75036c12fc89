/*
 * Runs one HTTP request through a libcurl that is loaded on first use. httpExchange takes the
 * function table from curl() and sets up a fresh handle for each call; while the transfer runs,
 * libcurl hands body pieces to collect and header lines to header, which both write straight into
 * the answer being built. Whether there was an answer depends on the status, not on the transfer's
 * result code, so a body that broke off still comes back with what was read.
 */
#include "site/http_client.h"

#include <curl/curl.h>

#include "host/library.h"

namespace {

struct Sink {
  std::string* body;
  std::size_t cap;
  bool overflow = false;
};

// The body never grows past cap, so the subtraction cannot wrap. With a cap of 10 and 8 bytes
// kept, a piece of 5 leaves room for 2: those are appended, overflow is set and the transfer ends.
// A body of exactly cap bytes is not an overflow.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  size_t room = sink->cap - sink->body->size();
  if (n > room) {
    sink->body->append(data, room);
    sink->overflow = true;
    return 0;  // stops the transfer
  }
  sink->body->append(data, n);
  return n;
}

// Gets one header line per call, not zero-terminated. The split is at the first colon, so "Date:
// 10:30" gives "Date" and "10:30"; the blank line that ends the headers has no colon and is
// dropped.
size_t header(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    out->clear();  // a new answer begins (after a 100 Continue, say)
  } else if (size_t colon = line.find(':'); colon != std::string::npos) {
    size_t v = colon + 1;
    while (v < line.size() && line[v] == ' ') v++;
    out->emplace_back(line.substr(0, colon), line.substr(v));
  }
  return size * count;
}

// The functions of libcurl, which is loaded at the first exchange: the dozens of libraries it
// brings along would otherwise be linked at every start, for a check that comes seconds later.
struct Curl {
  decltype(&curl_global_init) globalInit;
  decltype(&curl_easy_init) init;
  decltype(&curl_easy_setopt) setopt;
  decltype(&curl_easy_perform) perform;
  decltype(&curl_easy_getinfo) getinfo;
  decltype(&curl_easy_strerror) strerror;
  decltype(&curl_easy_cleanup) cleanup;
  decltype(&curl_slist_append) slistAppend;
  decltype(&curl_slist_free_all) slistFree;
};

template <class F>
bool find(F& into, const char* name) {
  into = reinterpret_cast<F>(libraryFunction("curl", name));
  return into != nullptr;
}

const Curl* curl() {
  // The static is initialised once, even with several threads arriving together. A failed load is
  // remembered too: every later exchange then reports "no http client" without another try.
  static const Curl* loaded = []() -> const Curl* {
    static Curl c;
    bool all = find(c.globalInit, "curl_global_init") && find(c.init, "curl_easy_init") &&
               find(c.setopt, "curl_easy_setopt") && find(c.perform, "curl_easy_perform") &&
               find(c.getinfo, "curl_easy_getinfo") && find(c.strerror, "curl_easy_strerror") &&
               find(c.cleanup, "curl_easy_cleanup") && find(c.slistAppend, "curl_slist_append") &&
               find(c.slistFree, "curl_slist_free_all");
    if (!all || c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &c;
  }();
  return loaded;
}

}  // namespace

HttpAnswer httpExchange(const HttpRequest& req) {
  HttpAnswer out;
  const Curl* api = curl();
  CURL* curl = api ? api->init() : nullptr;
  if (!curl) {
    out.error = "no http client";
    return out;
  }
  Sink sink{&out.body, req.maxBody};
  curl_slist* headers = nullptr;
  for (const auto& [k, v] : req.headers) headers = api->slistAppend(headers, (k + ":" + (v.empty() ? "" : " " + v)).c_str());
  api->setopt(curl, CURLOPT_URL, req.url.c_str());
  api->setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  api->setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api->setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
  api->setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  api->setopt(curl, CURLOPT_WRITEDATA, &sink);
  api->setopt(curl, CURLOPT_HEADERFUNCTION, header);
  api->setopt(curl, CURLOPT_HEADERDATA, &out.headers);
  if (req.method == "POST") {
    api->setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy this body, so req must stay alive until perform returns. The explicit
    // size lets a body with zero bytes in it go out whole.
    api->setopt(curl, CURLOPT_POSTFIELDS, req.body.c_str());
    api->setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  } else if (req.method != "GET") {
    api->setopt(curl, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  if (headers) api->setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (!req.caFile.empty()) api->setopt(curl, CURLOPT_CAINFO, req.caFile.c_str());
  CURLcode rc = api->perform(curl);
  api->getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  out.answered = out.status > 0;
  // A cut at the cap also makes rc a write error, so error is filled then as well; getJSON tells
  // that case apart by the size of the body.
  out.complete = rc == CURLE_OK && !sink.overflow;
  if (rc != CURLE_OK) out.error = api->strerror(rc);
  // The handle refers to this list without copying it, so it may be freed only after perform.
  if (headers) api->slistFree(headers);
  api->cleanup(curl);
  return out;
}
