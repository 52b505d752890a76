/*
 * Looks through the process's own descriptors for the socket with a given pair of ports and shuts
 * it down; on Windows it only reports false.
 */
#include "connection_drop.h"

#ifdef _WIN32
namespace orvane::portal_sim {

// Windows socket handles cannot be enumerated like descriptors; the fault answers instead.
bool shut_connection(int, int) {
  return false;
}

}  // namespace orvane::portal_sim
#else
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::portal_sim {
namespace {

int port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  // No real port is negative, so sockets of other families never match.
  return -1;
}

}  // namespace

bool shut_connection(int local_port, int remote_port) {
  rlimit limit{};
  // The cap bounds the scan when the limit is huge or unlimited.
  int highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                    ? static_cast<int>(limit.rlim_cur)
                    : 65536;
  for (int fd = 0; fd < highest; ++fd) {
    sockaddr_storage local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    // Unused numbers and descriptors that are not sockets drop out here, listening sockets at the
    // peer lookup.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;
    if (port_of(local) == local_port && port_of(peer) == remote_port) {
      // Not close: the server library still owns the descriptor, and a freed number could be
      // reused under it.
      shutdown(fd, SHUT_RDWR);
      return true;
    }
  }
  return false;
}

}  // namespace orvane::portal_sim
#endif
