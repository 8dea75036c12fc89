#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <optional>

#include "server/frame.h"

// A listening socket on 127.0.0.1 with address reuse, or nothing when it cannot be opened.
std::optional<boost::asio::ip::tcp::acceptor> listenOn(boost::asio::io_context& ioc, int port);

// Serves connections until accepting fails. Each connection is served on a thread of its own; the
// whole request header must arrive within headerLimit, and nothing else is timed.
void serve(boost::asio::ip::tcp::acceptor& acceptor, Route entry, std::chrono::milliseconds headerLimit);
