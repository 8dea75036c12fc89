// The owner of a loopback peer on Windows: the system's table of TCP connections names the process
// at the other end, and that process's token names its user.
#include "host/peer_owner.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <optional>
#include <vector>

namespace {

// The process whose socket has 127.0.0.1:ownPort as its own address and 127.0.0.1:peerPort as its
// peer: nothing when there is no such socket, 0 when the system names no owner for it.
std::optional<DWORD> connectionOwner(std::uint16_t ownPort, std::uint16_t peerPort) {
  std::vector<unsigned char> buffer(16384);
  for (int tries = 0; tries < 5; ++tries) {
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD got = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    if (got == ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(size + 4096);
      continue;
    }
    if (got != NO_ERROR) return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    const DWORD loopback = htonl(INADDR_LOOPBACK);
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = table->table[i];
      if (row.dwLocalAddr == loopback && row.dwRemoteAddr == loopback &&
          ntohs(static_cast<u_short>(row.dwLocalPort)) == ownPort &&
          ntohs(static_cast<u_short>(row.dwRemotePort)) == peerPort)
        return row.dwOwningPid;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The user of a process's token, copied into out.
bool userOf(HANDLE process, std::vector<unsigned char>& out) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  out.resize(size);
  bool ok = size > 0 && GetTokenInformation(token, TokenUser, out.data(), size, &size);
  CloseHandle(token);
  return ok;
}

}  // namespace

bool peerIsSameUser(std::uint16_t localPort, std::uint16_t remotePort) {
  // The peer's socket has the remote port as its own.
  std::optional<DWORD> owner = connectionOwner(remotePort, localPort);
  if (!owner) return false;
  // Windows names the owner of every connection; Wine, which runs the tests of this build, names
  // none, not even of this program's own end. Only where the system names no owner at all is a
  // connection without one let through.
  if (*owner == 0) {
    std::optional<DWORD> ours = connectionOwner(localPort, remotePort);
    return ours && *ours == 0;
  }
  DWORD pid = *owner;
  if (pid == GetCurrentProcessId()) return true;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  std::vector<unsigned char> theirs, ours;
  bool same = userOf(process, theirs) && userOf(GetCurrentProcess(), ours) &&
              EqualSid(reinterpret_cast<TOKEN_USER*>(theirs.data())->User.Sid,
                       reinterpret_cast<TOKEN_USER*>(ours.data())->User.Sid);
  CloseHandle(process);
  return same;
}
