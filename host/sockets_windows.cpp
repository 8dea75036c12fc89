#include "host/sockets.h"

#include <winsock2.h>
#include <windows.h>

void keepFromChildren(SocketHandle socket) {
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

// Windows binds a port past closed connections as it is; its SO_REUSEADDR would instead let
// another socket bind the port while the program listens on it.
void allowRebindAfterClose(SocketHandle) {}

void closeSocket(SocketHandle socket) { ::closesocket(static_cast<SOCKET>(socket)); }
