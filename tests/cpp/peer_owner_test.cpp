// The owner of a loopback peer: found from either end of a connection, and a connection that does
// not exist has no owner of this user.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "host/peer_owner.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TEST(PeerOwner, BothEndsOfOwnConnectionAreTheSameUser) {
  asio::io_context ioc;
  tcp::acceptor listener(ioc, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  tcp::socket client(ioc);
  client.connect(listener.local_endpoint());
  tcp::socket server = listener.accept();
  auto serverPort = server.local_endpoint().port();
  auto clientPort = client.local_endpoint().port();
  EXPECT_TRUE(peerIsSameUser(serverPort, clientPort)) << "the server's view of its client";
  EXPECT_TRUE(peerIsSameUser(clientPort, serverPort)) << "the client's view of the server";
  // A pair of ports that names no connection belongs to nobody.
  client.close();
  server.close();
  listener.close();
  EXPECT_FALSE(peerIsSameUser(serverPort, clientPort == 65535 ? 1 : clientPort + 1));
}
