#include "server/http_server.h"

#include <boost/asio/read.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <memory>
#include <thread>

#include "host/memory.h"
#include "host/settings.h"
#include "host/sockets.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// A connection's context and socket; the socket is declared after the context, so it goes first.
struct Connection {
  asio::io_context ioc{1};
  tcp::socket socket{ioc};
};

Response safely(const Route& route, const Request& req) {
  try {
    return route(req);
  } catch (...) {
    return plainText(500, "500 internal error");
  }
}

// Reads the body up to the limit into body; whatever lies beyond the limit is never read, and cut
// tells that there was more. False when the client left in the middle of it.
bool readBody(beast::tcp_stream& stream, beast::flat_buffer& buf, http::request_parser<http::buffer_body>& parser,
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
    body.reserve(want);
    preferLargePages(body.data(), want);
    body.resize(std::min(buf.size(), want));
    buf.consume(asio::buffer_copy(asio::buffer(body), buf.data()));
    while (body.size() < want) {
      std::size_t at = body.size();
      body.resize(std::min(want, at + step));
      asio::read(stream.socket(), asio::buffer(body.data() + at, body.size() - at), ec);
      if (ec) return false;
    }
    cut = *length > bodyLimit;
    return true;
  }
  std::unique_ptr<char[]> chunk(new char[1 << 16]);
  while (!parser.is_done()) {
    parser.get().body().data = chunk.get();
    parser.get().body().size = 1 << 16;
    http::read(stream.socket(), buf, parser, ec);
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

void serveConnection(asio::io_context& ioc, tcp::socket sock, const Route& route, std::chrono::milliseconds headerLimit) {
  beast::error_code ec;
  beast::tcp_stream stream(std::move(sock));
  beast::flat_buffer buf;
  // Reads take what room the buffer has: without room made here a large body comes in 512 bytes a
  // call. A modest room keeps hundreds of open connections small.
  buf.reserve(16 << 10);
  for (;;) {
    http::request_parser<http::buffer_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.header_limit(1 << 20);
    // A deadline for the whole header, not for each read: a trickling client is dropped too.
    stream.expires_after(headerLimit);
    ec = {};
    http::async_read_header(stream, buf, parser, [&](beast::error_code e, std::size_t) { ec = e; });
    ioc.restart();
    ioc.run();
    if (ec) break;
    stream.expires_never();

    auto& head = parser.get();
    Request req;
    req.method = std::string(head.method_string());
    req.target = std::string(head.target());
    size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    for (const auto& f : head) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));

    if (beast::iequals(head[http::field::expect], "100-continue") && !parser.is_done()) {
      http::response<http::empty_body> go{http::status::continue_, 11};
      http::write(stream.socket(), go, ec);
      if (ec) break;
    }

    bool cut = false;
    bool broken = !readBody(stream, buf, parser, req.body, cut);
    // A client that leaves in the middle of its body changes nothing.
    if (broken) break;
    req.bodyCut = cut;
    bool keep = !cut && parser.get().keep_alive();

    Response res = safely(route, req);
    http::response<http::string_body> out{static_cast<http::status>(res.status), 11};
    for (const auto& [k, v] : res.headers) out.set(k, v);
    out.keep_alive(keep);
    out.body() = std::move(res.body);
    out.prepare_payload();
    if (req.method == "HEAD") {
      http::response_serializer<http::string_body> sr{out};
      http::write_header(stream.socket(), sr, ec);
    } else {
      http::write(stream.socket(), out, ec);
    }
    if (ec || !keep) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.socket().close(ec);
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

void serve(tcp::acceptor& acceptor, Route entry, std::chrono::milliseconds headerLimit) {
  auto route = std::make_shared<const Route>(std::move(entry));
  for (;;) {
    beast::error_code ec;
    // A socket is accepted straight into the context it is served on: Windows cannot move an
    // accepted socket from one context to another.
    auto conn = std::make_shared<Connection>();
    acceptor.accept(conn->socket, ec);
    if (ec) {
      if (ec == asio::error::connection_aborted || ec == asio::error::interrupted ||
          ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      return;
    }
    keepFromChildren(conn->socket.native_handle());
    // One thread per connection: an export that waits two minutes never delays another request.
    try {
      std::thread([conn, route, headerLimit] {
        serveConnection(conn->ioc, std::move(conn->socket), *route, headerLimit);
      }).detach();
    } catch (...) {
      // No thread to be had right now: this connection goes (closed with conn), the server stays.
    }
  }
}
