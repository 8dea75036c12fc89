/*
 * Runs the real HTTP server inside the test process and checks its answers over sockets. The suite
 * set-up binds a port chosen by the system, publishes the token and listen address, then leaves
 * the server running on a detached thread. Most tests send complete requests through one helper,
 * while two open a raw socket to stop partway through a request. The closing tests skip HTTP and
 * drive the idle watcher directly, through the same process-wide activity time that requests
 * update.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <thread>

#include "site/http_client.h"
#include "app/routes.h"
#include "app/start.h"
#include "host/app_state.h"
#include "server/frame.h"
#include "server/http_server.h"

namespace {

// Written once by the suite set-up and kept at file scope so that rawConnect, which is outside the
// fixture, can read it too.
int port = 0;

class Frame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Both objects are static because the detached server thread goes on using the acceptor after
    // this function has returned.
    static boost::asio::io_context ioc;
    static auto acceptor = listenOn(ioc, 0);
    ASSERT_TRUE(acceptor);
    port = acceptor->local_endpoint().port();
    // Token and listen address are set before the thread starts, so the first request already
    // meets their final values.
    setAccessToken(newToken());
    setListenAddr("127.0.0.1:" + std::to_string(port));
    std::thread([] { serve(*acceptor, handler([] {}), std::chrono::seconds(1)); }).detach();
  }

  // A token of "-" sends no X-Token header at all, whereas an empty string would send an empty
  // one. An empty host adds no Host header here and leaves it to the client.
  static HttpAnswer call(std::string method, std::string path, std::string host = "", std::string token = "-",
                         std::string body = "") {
    HttpRequest r;
    r.method = std::move(method);
    r.url = "http://127.0.0.1:" + std::to_string(port) + path;
    if (!host.empty()) r.headers.emplace_back("Host", host);
    if (token != "-") r.headers.emplace_back("X-Token", token);
    r.body = std::move(body);
    r.maxBody = 8 << 20;
    return httpExchange(r);
  }

  static std::string header(const HttpAnswer& a, const std::string& name) {
    for (const auto& [k, v] : a.headers)
      if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return "<none>";
  }
};

TEST_F(Frame, ForeignHostIsForbiddenAndIsNoActivity) {
  auto before = lastSeen();
  // Lets the clock move on, so that a wrongly recorded request would show as a different time
  // below.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  HttpAnswer a = call("GET", "/", "localhost:" + std::to_string(port));
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.body, "forbidden\n");
  EXPECT_EQ(header(a, "Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(header(a, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(lastSeen(), before);

  HttpAnswer ok = call("GET", "/alive");
  EXPECT_EQ(ok.status, 204);
  EXPECT_GT(lastSeen(), before);
}

TEST_F(Frame, EditorPageOnlyAtTheRootAndForAnyMethod) {
  for (const char* method : {"GET", "POST"}) {
    HttpAnswer a = call(method, "/");
    EXPECT_EQ(a.status, 200) << method;
    EXPECT_EQ(header(a, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(header(a, "Cache-Control"), "no-store");
    EXPECT_EQ(header(a, "X-Frame-Options"), "DENY");
    EXPECT_NE(a.body.find("data-app=\"Lumekrastin\""), std::string::npos);
  }
  // No token is sent, yet /api/nothing gives 404 while /api/ping without one gives 403: an unknown
  // path is answered as missing, not as forbidden.
  for (const char* path : {"/index.html", "/api/data/", "/kit/x", "/api/nothing"}) {
    HttpAnswer a = call("GET", path);
    EXPECT_EQ(a.status, 404) << path;
    EXPECT_EQ(a.body, "404 page not found\n") << path;
    EXPECT_EQ(header(a, "X-Content-Type-Options"), "nosniff") << path;
  }
}

TEST_F(Frame, ApiNeedsTheExactTokenAndGetOrPost) {
  HttpAnswer none = call("GET", "/api/ping");
  EXPECT_EQ(none.status, 403);
  EXPECT_EQ(none.body, "forbidden\n");

  std::string upper = accessToken();
  for (char& c : upper) c = static_cast<char>(toupper(c));
  // A token without lower-case letters would equal its upper-case form, and the refusal expected
  // next would then be wrong.
  ASSERT_NE(upper, accessToken());
  EXPECT_EQ(call("GET", "/api/ping", "", upper).status, 403);
  EXPECT_EQ(call("GET", "/api/ping", "", accessToken().substr(1)).status, 403);

  // The token is valid here, so the 405 can only come from the method.
  HttpAnswer put = call("PUT", "/api/ping", "", accessToken());
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(put.body, "method\n");

  for (const char* method : {"GET", "POST"}) {
    HttpAnswer ok = call(method, "/api/ping", "", accessToken(), "{}");
    EXPECT_EQ(ok.status, 200) << method;
    EXPECT_EQ(ok.body, "{\"ok\":true}\n");
    EXPECT_EQ(header(ok, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(header(ok, "Cache-Control"), "no-store");
  }
}

TEST_F(Frame, TokenFreeRoutesAnswerAnyMethod) {
  for (const char* method : {"GET", "POST", "DELETE"}) {
    EXPECT_EQ(call(method, "/alive").status, 204) << method;
  }
  EXPECT_EQ(call("GET", "/alive", "127.0.0.2:" + std::to_string(port)).status, 403);
}

// Returns a connected descriptor that the caller must close, or -1 on failure.
int rawConnect() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The whole header has a deadline (one second in this test): trickling bytes does not extend it,
// and other clients are served meanwhile.
TEST_F(Frame, TricklingHeaderIsDroppedAtTheDeadlineWhileOthersAreServed) {
  int fd = rawConnect();
  ASSERT_GE(fd, 0);
  std::string req = "GET /alive HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Pad: ";
  auto start = std::chrono::steady_clock::now();
  bool dropped = false;
  // Forty rounds of 100 ms last at least four seconds, so a server that never hangs up also breaks
  // the three-second limit. The text before the port is already 37 bytes long, so forty bytes
  // never complete the header.
  for (int i = 0; i < 40 && !dropped; i++) {
    char c = i < static_cast<int>(req.size()) ? req[i] : 'x';
    if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) dropped = true;
    EXPECT_EQ(call("GET", "/alive").status, 204);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buf[16];
    // Zero means the server closed the connection; -1 usually means nothing has arrived yet, so it
    // does not count as dropped.
    if (recv(fd, buf, sizeof buf, MSG_DONTWAIT) == 0) dropped = true;
  }
  auto took = std::chrono::steady_clock::now() - start;
  close(fd);
  EXPECT_TRUE(dropped);
  EXPECT_LT(took, std::chrono::milliseconds(3000));
}

TEST_F(Frame, ClientLeavingMidBodyGetsNoAnswerAndOthersGoOn) {
  int fd = rawConnect();
  ASSERT_GE(fd, 0);
  std::string req = "POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Token: " +
                    accessToken() + "\r\nContent-Length: 100\r\n\r\n{\"a\":";
  ASSERT_EQ(send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
  // Closes only the sending side after 5 of the promised 100 body bytes. The server sees the end
  // of input, while this side can still receive any answer it might send.
  shutdown(fd, SHUT_WR);
  char buf[256];
  ssize_t n = recv(fd, buf, sizeof buf, 0);
  close(fd);
  EXPECT_LE(n, 0);
  EXPECT_EQ(call("GET", "/api/ping", "", accessToken()).status, 200);
}

TEST(Idle, WatcherEndsOnlyAfterTheIdleTimeAndNeverWhileBusy) {
  seen();
  setBusy(1);
  // Busy is a count, not a flag: after two increments a single decrement must still hold the
  // watcher back.
  setBusy(1);
  std::atomic<bool> ended{false};
  std::thread w([&] {
    watchWindows(std::chrono::milliseconds(20), std::chrono::milliseconds(100));
    ended = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(ended);  // two exports running
  setBusy(-1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(ended);  // one still running
  setBusy(-1);
  // Polls for up to a second instead of sleeping a fixed time, so a slow machine passes and a
  // quick one moves on.
  for (int i = 0; i < 100 && !ended; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended);
  w.join();
}

// The watcher runs on the test's own thread, so the time the call takes is the time it waited.
// This relies on the busy count being back at zero.
TEST(Idle, RecentRequestKeepsTheWatcherWaiting) {
  seen();
  auto start = std::chrono::steady_clock::now();
  watchWindows(std::chrono::milliseconds(20), std::chrono::milliseconds(150));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

}  // namespace
