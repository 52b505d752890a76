#pragma once
// A TCP socket bound to a port on 127.0.0.1, used as a machine-wide lock: whoever holds the
// binding holds the lock. No address-reuse option is ever set, so a second bind always fails.
#include <cstdint>
#include <optional>

namespace orvane {

class LoopbackSocket {
 public:
  // Binds without listening; nullopt when the port is taken (or sockets are unavailable).
  static std::optional<LoopbackSocket> bind(std::uint16_t port);

  LoopbackSocket(LoopbackSocket&& other) noexcept;
  LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  ~LoopbackSocket();

  void close();

 private:
  explicit LoopbackSocket(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

}  // namespace orvane
