// The owner of a loopback peer on Linux: the kernel's socket diagnostics give the user of the
// socket at the other end, looked up by its exact address; /proc/net/tcp serves where they cannot.
#include "host/peer_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The user of the TCP socket whose own address is 127.0.0.1:ownPort and whose peer is
// 127.0.0.1:peerPort, through one exact lookup of the socket diagnostics.
std::optional<uid_t> diagOwner(std::uint16_t ownPort, std::uint16_t peerPort) {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr head;
    inet_diag_req_v2 req;
  } ask{};
  ask.head.nlmsg_len = sizeof ask;
  ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.head.nlmsg_flags = NLM_F_REQUEST;
  ask.req.sdiag_family = AF_INET;
  ask.req.sdiag_protocol = IPPROTO_TCP;
  ask.req.idiag_states = ~0U;
  ask.req.id.idiag_sport = htons(ownPort);
  ask.req.id.idiag_dport = htons(peerPort);
  ask.req.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
  ask.req.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
  ask.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> owner;
  if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof ask)) {
    alignas(nlmsghdr) char answer[8192];
    ssize_t got;
    while ((got = ::recv(fd, answer, sizeof answer, 0)) < 0 && errno == EINTR) {
    }
    auto* msg = reinterpret_cast<nlmsghdr*>(answer);
    int left = static_cast<int>(got);
    for (; got > 0 && NLMSG_OK(msg, left); msg = NLMSG_NEXT(msg, left)) {
      if (msg->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;
      const auto* info = static_cast<const inet_diag_msg*>(NLMSG_DATA(msg));
      if (info->id.idiag_sport == htons(ownPort) && info->id.idiag_dport == htons(peerPort) &&
          info->id.idiag_src[0] == htonl(INADDR_LOOPBACK) && info->id.idiag_dst[0] == htonl(INADDR_LOOPBACK)) {
        owner = info->idiag_uid;
        break;
      }
    }
  }
  ::close(fd);
  return owner;
}

// The same from the kernel's table of TCP sockets, which every account may read.
std::optional<uid_t> tableOwner(std::uint16_t ownPort, std::uint16_t peerPort) {
  std::FILE* table = std::fopen("/proc/net/tcp", "re");
  if (!table) return std::nullopt;
  char line[512];
  std::optional<uid_t> owner;
  // The first line names the columns.
  if (std::fgets(line, sizeof line, table)) {
    while (std::fgets(line, sizeof line, table)) {
      unsigned ownAddr = 0, ownAt = 0, peerAddr = 0, peerAt = 0, uid = 0;
      // "sl: local rem st tx:rx tr:when retrnsmt uid"; addresses in hex as the kernel keeps them.
      if (std::sscanf(line, " %*d: %8X:%4X %8X:%4X %*X %*X:%*X %*X:%*X %*X %u", &ownAddr, &ownAt, &peerAddr,
                      &peerAt, &uid) != 5)
        continue;
      if (ownAt == ownPort && peerAt == peerPort && ownAddr == htonl(INADDR_LOOPBACK) &&
          peerAddr == htonl(INADDR_LOOPBACK)) {
        owner = uid;
        break;
      }
    }
  }
  std::fclose(table);
  return owner;
}

}  // namespace

bool peerIsSameUser(std::uint16_t localPort, std::uint16_t remotePort) {
  // The peer's socket has the remote port as its own.
  std::optional<uid_t> owner = diagOwner(remotePort, localPort);
  if (!owner) owner = tableOwner(remotePort, localPort);
  return owner && *owner == ::geteuid();
}
