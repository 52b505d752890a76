#include "app/loopback_socket.h"

#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvane {
namespace {

#ifdef _WIN32
constexpr std::intptr_t kNoSocket = static_cast<std::intptr_t>(INVALID_SOCKET);

bool sockets_ready() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

void close_handle(std::intptr_t handle) {
  closesocket(static_cast<SOCKET>(handle));
}

std::intptr_t open_bound_socket(std::uint16_t port) {
  if (!sockets_ready()) return kNoSocket;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  // Without this, Windows lets another process bind the same port with SO_REUSEADDR.
  BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof(exclusive));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    closesocket(s);
    return kNoSocket;
  }
  return static_cast<std::intptr_t>(s);
}
#else
constexpr std::intptr_t kNoSocket = -1;

void close_handle(std::intptr_t handle) {
  ::close(static_cast<int>(handle));
}

std::intptr_t open_bound_socket(std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return kNoSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(s);
    return kNoSocket;
  }
  return s;
}
#endif

}  // namespace

std::optional<LoopbackSocket> LoopbackSocket::bind(std::uint16_t port) {
  const std::intptr_t handle = open_bound_socket(port);
  if (handle == kNoSocket) return std::nullopt;
  return LoopbackSocket(handle);
}

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoSocket)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNoSocket);
  }
  return *this;
}

LoopbackSocket::~LoopbackSocket() {
  close();
}

void LoopbackSocket::close() {
  if (handle_ != kNoSocket) close_handle(handle_);
  handle_ = kNoSocket;
}

}  // namespace orvane
