#include "app/platform/loopback_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <utility>

namespace orvane {
namespace {

sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

#ifdef _WIN32
void ensure_winsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

// select() rather than WSAPoll: WSAPoll does not report a refused connect on older
// Windows 10 builds, while select() signals it in the exception set.
LoopbackSocket::Wait wait_for(SOCKET handle, bool writable, int ms) {
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(handle, &ready);
  FD_SET(handle, &failed);
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  const int n =
      ::select(0, writable ? nullptr : &ready, writable ? &ready : nullptr, &failed, &limit);
  if (n == 0) return LoopbackSocket::Wait::timeout;
  if (n < 0 || FD_ISSET(handle, &failed)) return LoopbackSocket::Wait::error;
  return LoopbackSocket::Wait::ready;
}

void set_blocking(SOCKET handle, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  ioctlsocket(handle, FIONBIO, &non_blocking);
}
#else
LoopbackSocket::Wait wait_for(int handle, bool writable, int ms) {
  pollfd entry{handle, static_cast<short>(writable ? POLLOUT : POLLIN), 0};
  int n = 0;
  do {
    n = ::poll(&entry, 1, ms);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return LoopbackSocket::Wait::timeout;
  if (n < 0 || (entry.revents & POLLNVAL)) return LoopbackSocket::Wait::error;
  return LoopbackSocket::Wait::ready;
}

void set_blocking(int handle, bool blocking) {
  const int flags = fcntl(handle, F_GETFL, 0);
  fcntl(handle, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}
#endif

}  // namespace

#ifdef _WIN32
NativeSocket LoopbackSocket::invalid_handle() {
  return INVALID_SOCKET;
}
#else
NativeSocket LoopbackSocket::invalid_handle() {
  return -1;
}
#endif

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, invalid_handle())) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, invalid_handle());
  }
  return *this;
}

bool LoopbackSocket::valid() const {
  return handle_ != invalid_handle();
}

LoopbackSocket LoopbackSocket::open_tcp() {
#ifdef _WIN32
  ensure_winsock();
  return LoopbackSocket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
#else
  // Not inherited by child processes, which would otherwise keep holding the lock.
  return LoopbackSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
#endif
}

std::optional<LoopbackSocket> LoopbackSocket::bind(std::uint16_t port) {
  LoopbackSocket socket = open_tcp();
  if (!socket.bind_exclusive(port)) return std::nullopt;
  return socket;
}

bool LoopbackSocket::bind_exclusive(int port) {
  if (!valid()) return false;
#ifdef _WIN32
  BOOL exclusive = TRUE;
  if (setsockopt(handle_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0)
    return false;
#endif
  const sockaddr_in address = loopback_address(port);
  return ::bind(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

int LoopbackSocket::local_port() const {
  if (!valid()) return 0;
  sockaddr_in address{};
#ifdef _WIN32
  int length = sizeof address;
#else
  socklen_t length = sizeof address;
#endif
  if (::getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

bool LoopbackSocket::listen(int backlog) {
  return valid() && ::listen(handle_, backlog) == 0;
}

LoopbackSocket::Wait LoopbackSocket::wait_readable(int ms) const {
  if (!valid()) return Wait::error;
  return wait_for(handle_, false, ms);
}

LoopbackSocket LoopbackSocket::accept() {
  if (!valid()) return {};
  return LoopbackSocket(::accept(handle_, nullptr, nullptr));
}

bool LoopbackSocket::connect_within(int port, int ms) {
  if (!valid()) return false;
  const sockaddr_in address = loopback_address(port);
  set_blocking(handle_, false);
  const int rc = ::connect(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  bool connected = rc == 0;
#ifdef _WIN32
  const bool pending = rc != 0 && WSAGetLastError() == WSAEWOULDBLOCK;
#else
  const bool pending = rc != 0 && errno == EINPROGRESS;
#endif
  if (pending && wait_for(handle_, true, ms) == Wait::ready) {
    int error = 0;
    socklen_t length = sizeof error;
    connected =
        getsockopt(handle_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
        error == 0;
  }
  set_blocking(handle_, true);
  return connected;
}

bool LoopbackSocket::send_all(std::string_view bytes, int ms) {
#ifdef _WIN32
  const int flags = 0;
#else
  const int flags = MSG_NOSIGNAL;  // a peer that went away must not raise SIGPIPE
#endif
  while (!bytes.empty()) {
    if (wait_for(handle_, true, ms) != Wait::ready) return false;
    const auto sent = ::send(handle_, bytes.data(), static_cast<int>(bytes.size()), flags);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string LoopbackSocket::receive_once(std::size_t max, int ms) {
  if (wait_readable(ms) != Wait::ready) return {};
  std::string buffer(max, '\0');
  const auto n = ::recv(handle_, buffer.data(), static_cast<int>(max), 0);
  buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return buffer;
}

void LoopbackSocket::shutdown_both() {
  if (!valid()) return;
#ifdef _WIN32
  ::shutdown(handle_, SD_BOTH);
#else
  ::shutdown(handle_, SHUT_RDWR);
#endif
}

void LoopbackSocket::close_at_once() {
  if (!valid()) return;
  linger no_linger{};
  no_linger.l_onoff = 1;
  no_linger.l_linger = 0;
  setsockopt(handle_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&no_linger),
             sizeof no_linger);
  close();
}

void LoopbackSocket::close() {
  if (!valid()) return;
#ifdef _WIN32
  ::closesocket(handle_);
#else
  ::close(handle_);
#endif
  handle_ = invalid_handle();
}

}  // namespace orvane
