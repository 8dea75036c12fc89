#include "server/http_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <algorithm>
#include <atomic>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "host/memory.h"
#include "host/peer_owner.h"
#include "host/settings.h"
#include "host/sockets.h"
#include "server/body_buffer.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// How long a new connection may take to send its first bytes before it can be pushed out: a browser
// sends its request at once, and a crowd of silent connections must not hold a newcomer back long.
constexpr auto headerGrace = std::chrono::milliseconds(100);

// One open connection. Its own thread reads and writes; a deadline or a newcomer may shut it down
// from another thread, which ends whatever read is under way, but only until the thread closes it.
struct Slot {
  tcp::socket socket;
  // Waiting for a request header (the first or the next one): such a connection may be pushed
  // out to make room, since nothing of a request is lost with it. Guarded by the table's lock.
  bool waiting = true;
  Clock::time_point since = Clock::now();
  bool pushedOut = false;

  explicit Slot(tcp::socket s) : socket(std::move(s)) {}

  void shutDown() {
    std::lock_guard<std::mutex> hold(lock);
    beast::error_code ec;
    if (!closed) socket.shutdown(tcp::socket::shutdown_both, ec);
  }
  // Bytes that arrived and wait for the thread: a request is on its way in.
  bool hasUnread() {
    std::lock_guard<std::mutex> hold(lock);
    beast::error_code ec;
    return !closed && socket.available(ec) > 0;
  }
  void close() {
    std::lock_guard<std::mutex> hold(lock);
    beast::error_code ec;
    socket.close(ec);
    closed = true;
  }

 private:
  std::mutex lock;
  bool closed = false;
};

// Every open connection, so that past the cap a new one can take the place of the one that has
// waited longest for its next request.
class Connections {
 public:
  // A slot for a new connection, or nothing while every open one is in the middle of a request, has
  // part of one waiting to be read, or has only just come (its header may be on its way).
  std::shared_ptr<Slot> open(tcp::socket& socket) {
    std::lock_guard<std::mutex> hold(lock_);
    if (live_ >= connectionCap) {
      Slot* oldest = nullptr;
      auto grace = Clock::now() - headerGrace;
      for (const auto& s : slots_)
        if (s->waiting && !s->pushedOut && s->since < grace && (!oldest || s->since < oldest->since) &&
            !s->hasUnread())
          oldest = s.get();
      if (!oldest) return nullptr;
      oldest->pushedOut = true;
      oldest->shutDown();
      live_--;
    }
    slots_.push_back(std::make_shared<Slot>(std::move(socket)));
    live_++;
    return slots_.back();
  }

  void waiting(Slot& s, bool now) {
    std::lock_guard<std::mutex> hold(lock_);
    s.waiting = now;
    s.since = Clock::now();
  }

  // Whether the connection has been pushed out; a connection that has not stays until closed.
  bool pushedOut(Slot& s) {
    std::lock_guard<std::mutex> hold(lock_);
    return s.pushedOut;
  }

  void close(const std::shared_ptr<Slot>& s) {
    s->close();
    std::lock_guard<std::mutex> hold(lock_);
    if (!s->pushedOut) live_--;
    slots_.remove(s);
  }

 private:
  std::mutex lock_;
  std::list<std::shared_ptr<Slot>> slots_;
  std::size_t live_ = 0;
};

// A deadline on the shared context: when it passes, the connection is shut down, which ends
// whatever read its thread is blocked in.
class Deadline {
 public:
  Deadline(asio::io_context& ioc, const std::shared_ptr<Slot>& slot) : timer_(ioc), slot_(slot) {}
  ~Deadline() { cancel(); }

  void start(Clock::duration limit) {
    auto fired = std::make_shared<std::atomic<bool>>(false);
    fired_ = fired;
    timer_.expires_after(limit);
    timer_.async_wait([fired, slot = std::weak_ptr<Slot>(slot_)](beast::error_code ec) {
      if (ec) return;
      fired->store(true);
      if (auto s = slot.lock()) s->shutDown();
    });
  }
  // Stops the deadline; true when it had passed already.
  bool cancel() {
    timer_.cancel();
    bool passed = fired_ && fired_->load();
    fired_.reset();
    return passed;
  }

 private:
  asio::steady_timer timer_;
  std::shared_ptr<Slot> slot_;
  std::shared_ptr<std::atomic<bool>> fired_;
};

struct Limits {
  std::chrono::milliseconds header;
  std::chrono::milliseconds body;
};

Response safely(const Route& route, const Request& req) {
  try {
    return route(req);
  } catch (...) {
    return plainText(500, "500 internal error");
  }
}

bool write(tcp::socket& socket, const Response& res, bool keep, bool headOnly) {
  beast::error_code ec;
  // The answer points at the response's own text, which outlives the write.
  using Body = http::span_body<const char>;
  http::response<Body> out{static_cast<http::status>(res.status), 11};
  for (const auto& [k, v] : res.headers) out.set(k, v);
  out.keep_alive(keep);
  std::string_view text = res.text();
  out.body() = Body::value_type(text.data(), text.size());
  out.prepare_payload();
  if (headOnly) {
    http::response_serializer<Body> sr{out};
    http::write_header(socket, sr, ec);
  } else {
    http::write(socket, out, ec);
  }
  return !ec;
}

// After an answer to a request whose body stays unread: the client gets the answer before the
// connection goes, instead of a reset that could swallow it, and the body is thrown away unread.
void closeGently(const std::shared_ptr<Slot>& slot, asio::io_context& ioc) {
  tcp::socket& socket = slot->socket;
  beast::error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  Deadline linger(ioc, slot);
  linger.start(std::chrono::seconds(1));
  char sink[16384];
  std::size_t thrown = 0;
  while (!ec && thrown < (1u << 20)) thrown += socket.read_some(asio::buffer(sink), ec);
}

// Reads the body up to the limit into body; whatever lies beyond the limit is never read, and cut
// tells that there was more. False when the client left in the middle of it.
bool readBody(tcp::socket& socket, beast::flat_buffer& buf, http::request_parser<http::buffer_body>& parser,
              std::string& body, bool& cut) {
  if (parser.is_done()) return true;
  beast::error_code ec;
  auto length = parser.content_length();
  if (length && !parser.chunked()) {
    // One buffer of the announced size, filled straight from the socket in reads as large as it
    // gives, after the bytes that came along with the header. It is taken into use a few MiB at a
    // time, so that a client that announces more than it sends holds no more than it sent.
    constexpr std::size_t step = 4 << 20;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(*length, bodyLimit));
    body = bodyBuffer(want);
    body.reserve(want);
    preferLargePages(body.data(), want);
    body.resize(std::min(buf.size(), want));
    buf.consume(asio::buffer_copy(asio::buffer(body), buf.data()));
    while (body.size() < want) {
      std::size_t at = body.size();
      body.resize(std::min(want, at + step));
      asio::read(socket, asio::buffer(body.data() + at, body.size() - at), ec);
      if (ec) return false;
    }
    cut = *length > bodyLimit;
    return true;
  }
  std::unique_ptr<char[]> chunk(new char[1 << 16]);
  while (!parser.is_done()) {
    parser.get().body().data = chunk.get();
    parser.get().body().size = 1 << 16;
    http::read(socket, buf, parser, ec);
    body.append(chunk.get(), (1 << 16) - parser.get().body().size);
    if (ec == http::error::need_buffer) ec = {};
    if (ec) return false;
    if (body.size() > bodyLimit) {
      body.resize(bodyLimit);
      cut = true;
      return true;
    }
  }
  return true;
}

Request requestOf(const http::request_parser<http::buffer_body>& parser) {
  const auto& head = parser.get();
  Request req;
  req.method = std::string(head.method_string());
  req.target = std::string(head.target());
  size_t q = req.target.find('?');
  req.path = req.target.substr(0, q);
  if (q != std::string::npos) req.query = req.target.substr(q + 1);
  for (const auto& f : head) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  return req;
}

void serveConnection(Connections& table, const std::shared_ptr<Slot>& slot, const Entry& entry,
                     asio::io_context& ioc, Limits limits) {
  tcp::socket& socket = slot->socket;
  Deadline deadline(ioc, slot);
  beast::flat_buffer buf;
  // Reads take what room the buffer has: without room made here a large body comes in 512 bytes a
  // call. A modest room keeps hundreds of open connections small.
  buf.reserve(16 << 10);
  beast::error_code ec;
  for (;;) {
    table.waiting(*slot, true);
    http::request_parser<http::buffer_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.header_limit(1 << 20);
    // A deadline for the whole header, not for each read: a trickling client is dropped too.
    deadline.start(limits.header);
    http::read_header(socket, buf, parser, ec);
    if (deadline.cancel() || ec || table.pushedOut(*slot)) return;
    table.waiting(*slot, false);

    Request req = requestOf(parser);
    bool headOnly = req.method == "HEAD";
    Admission admission = entry.admit(req);
    bool hasBody = !parser.is_done();
    if (admission.refusal || (!admission.readsBody && hasBody)) {
      Response res = admission.refusal ? std::move(*admission.refusal) : safely(entry.route, req);
      if (!write(socket, res, false, headOnly) || !hasBody) return;
      // Lingering holds nothing a newcomer would need more.
      table.waiting(*slot, true);
      closeGently(slot, ioc);
      return;
    }

    if (hasBody && beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      http::response<http::empty_body> go{http::status::continue_, 11};
      http::write(socket, go, ec);
      if (ec) return;
    }

    // The whole body has a deadline of its own, so a body that never ends holds nothing for long.
    // A client that leaves in the middle of its body, or misses its deadline, changes nothing.
    bool cut = false;
    if (hasBody) deadline.start(limits.body);
    bool whole = readBody(socket, buf, parser, req.body, cut);
    if (deadline.cancel() || !whole) return;
    req.bodyCut = cut;
    bool keep = !cut && parser.get().keep_alive();

    bool sent = write(socket, safely(entry.route, req), keep, headOnly);
    keepBodyBuffer(std::move(req.body));
    if (!sent || !keep) break;
  }
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

std::optional<tcp::acceptor> listenOn(asio::io_context& ioc, int port) {
  beast::error_code ec;
  tcp::acceptor a(ioc);
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  a.open(ep.protocol(), ec);
  if (ec) return std::nullopt;
  keepFromChildren(a.native_handle());
  // The previous copy's lingering connections must not keep a new copy from binding the port.
  allowRebindAfterClose(a.native_handle());
  a.bind(ep, ec);
  if (ec) return std::nullopt;
  a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::nullopt;
  return a;
}

bool heldBySameUser(int port) {
  asio::io_context ioc;
  tcp::socket sock(ioc);
  beast::error_code ec = asio::error::timed_out;
  sock.async_connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)),
                     [&ec](beast::error_code e) { ec = e; });
  ioc.run_for(std::chrono::seconds(3));
  if (ec) return false;
  auto local = sock.local_endpoint(ec);
  if (ec) return false;
  return peerIsSameUser(local.port(), static_cast<std::uint16_t>(port));
}

void serve(tcp::acceptor& acceptor, Entry entry, std::chrono::milliseconds headerLimit,
           std::chrono::milliseconds bodyTime) {
  // Sockets share this one context, whose only work is their deadlines: a context of their own
  // would cost each connection three more descriptors.
  auto ioc = std::make_shared<asio::io_context>(1);
  std::thread([ioc] {
    auto work = asio::make_work_guard(*ioc);
    for (;;) {
      try {
        ioc->run();
        return;
      } catch (...) {
      }
    }
  }).detach();
  auto shared = std::make_shared<const Entry>(std::move(entry));
  auto table = std::make_shared<Connections>();
  Limits limits{headerLimit, bodyTime};
  for (;;) {
    beast::error_code ec;
    // A socket is accepted straight into the context it is served on: Windows cannot move an
    // accepted socket from one context to another.
    tcp::socket sock(*ioc);
    acceptor.accept(sock, ec);
    if (ec) {
      if (ec == asio::error::connection_aborted || ec == asio::error::interrupted ||
          ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      return;
    }
    keepFromChildren(sock.native_handle());
    // Only programs of the same user are served: any account on the machine can reach 127.0.0.1.
    auto local = sock.local_endpoint(ec);
    auto remote = ec ? tcp::endpoint() : sock.remote_endpoint(ec);
    if (ec || !peerIsSameUser(local.port(), remote.port())) continue;
    // Past the cap, newcomers wait in the system's queue of the port until a place is free.
    std::shared_ptr<Slot> slot;
    while (!(slot = table->open(sock))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    try {
      // One thread per connection: an export that waits two minutes never delays another request.
      std::thread([table, slot, shared, ioc, limits] {
        try {
          serveConnection(*table, slot, *shared, *ioc, limits);
        } catch (...) {
        }
        table->close(slot);
      }).detach();
    } catch (...) {
      table->close(slot);
    }
  }
}
