#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <optional>

#include "host/settings.h"
#include "server/frame.h"

// A listening socket on 127.0.0.1 with address reuse, or nothing when it cannot be opened.
std::optional<boost::asio::ip::tcp::acceptor> listenOn(boost::asio::io_context& ioc, int port);

// Whether what listens on 127.0.0.1:port is a program of the same user as this process.
bool heldBySameUser(int port);

// Serves connections of programs of the same user until accepting fails. Each connection is served
// on a thread of its own, at most connectionCap at once; the whole request header must arrive
// within headerLimit and the whole body within bodyTime. A request refused by its header is
// answered without its body being read.
void serve(boost::asio::ip::tcp::acceptor& acceptor, Entry entry, std::chrono::milliseconds headerLimit,
           std::chrono::milliseconds bodyTime = bodyDeadline);
