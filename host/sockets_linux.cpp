/*
 * Turns the handle back into the int descriptor that Linux uses and makes one system call on it,
 * best effort.
 */
#include "host/sockets.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

void keepFromChildren(SocketHandle socket) { fcntl(static_cast<int>(socket), F_SETFD, FD_CLOEXEC); }

void allowRebindAfterClose(SocketHandle socket) {
  int on = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void closeSocket(SocketHandle socket) { ::close(static_cast<int>(socket)); }
