/*
 * Performs one blocking HTTP exchange through libcurl and reports failures in the returned answer.
 * During curl_easy_perform the library calls collect for body data and header for header lines,
 * and both write straight into the answer being built.
 */
#include "common/http_client.h"

#include <curl/curl.h>

#include <mutex>

namespace {

struct Sink {
  std::string* body;
  std::size_t cap;
  bool overflow = false;
};

// May run many times for one answer. With a cap of 10 and 8 bytes held, a chunk of 5 adds 2 and
// sets overflow. The body never exceeds the cap, so the subtraction for room cannot wrap.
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

// Receives one header line per call. Names keep their letter case, and the blank line that ends
// the header has no colon, so it adds nothing.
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

}  // namespace

HttpAnswer httpExchange(const HttpRequest& req) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpAnswer out;
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.error = "no http client";
    return out;
  }
  Sink sink{&out.body, req.maxBody};
  curl_slist* headers = nullptr;
  // An empty value gives "Name:", which libcurl reads as an order to leave out its own header of
  // that name.
  for (const auto& [k, v] : req.headers) headers = curl_slist_append(headers, (k + ":" + (v.empty() ? "" : " " + v)).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out.headers);
  if (req.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy this buffer, so req.body must stay unchanged until the transfer ends.
    // The explicit size lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  } else if (req.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (!req.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, req.caFile.c_str());
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  // A timeout in mid-body leaves a status and part of the body: answered is then true and complete
  // false.
  out.answered = out.status > 0;
  out.complete = rc == CURLE_OK && !sink.overflow;
  if (rc != CURLE_OK) out.error = curl_easy_strerror(rc);
  // The list is freed after the transfer because the handle refers to it without copying.
  if (headers) curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return out;
}
