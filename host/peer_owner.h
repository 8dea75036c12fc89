#pragma once
#include <cstdint>

// Who is at the other end of a loopback connection. Every account on the machine can reach
// 127.0.0.1, so the program serves, and hands its window over to, only programs of its own user.

// Whether the program at the far end of the TCP connection between 127.0.0.1:localPort (this end)
// and 127.0.0.1:remotePort runs as the same user as this process. What cannot be found out counts
// as another user.
bool peerIsSameUser(std::uint16_t localPort, std::uint16_t remotePort);
