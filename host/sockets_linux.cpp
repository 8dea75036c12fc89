#include "host/sockets.h"

#include <fcntl.h>
#include <unistd.h>

void keepFromChildren(SocketHandle socket) { fcntl(static_cast<int>(socket), F_SETFD, FD_CLOEXEC); }

void closeSocket(SocketHandle socket) { ::close(static_cast<int>(socket)); }
