#pragma once
#include <cstdint>

// What the server needs of the system for its sockets, beyond what Boost.Asio does.

// A socket as the system knows it (a descriptor, or a Windows SOCKET).
using SocketHandle = std::uintptr_t;

// Keeps the socket out of every program the process starts: a browser must not hold the port.
void keepFromChildren(SocketHandle socket);

// Lets a listening socket bind the port while closed connections of the copy before it still
// linger there, without letting any other socket share the port while this one holds it.
void allowRebindAfterClose(SocketHandle socket);

// Closes a socket that no Asio object owns.
void closeSocket(SocketHandle socket);
