#pragma once
// A TCP socket on the loopback interface, with the few operations the machine-wide locks need
// (the headless guard and the desktop's single-instance lock). Platform specific: POSIX
// sockets or Winsock. A bound port serves as a lock: no address-reuse option is ever set, so a
// second bind of the same port fails while the first socket lives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

class LoopbackSocket {
 public:
  enum class Wait { ready, timeout, error };

  LoopbackSocket() = default;
  ~LoopbackSocket() { close(); }
  LoopbackSocket(LoopbackSocket&& other) noexcept;
  LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  // A new TCP socket; invalid when the system refuses one.
  static LoopbackSocket open_tcp();
  // A new socket bound (not listening) to 127.0.0.1:port; nullopt when the port is taken or
  // sockets are unavailable.
  static std::optional<LoopbackSocket> bind(std::uint16_t port);

  bool valid() const;
  // Binds 127.0.0.1:port without any address-reuse option. On Windows the socket takes
  // exclusive use of the address, so that no other program can bind the port beside it.
  bool bind_exclusive(int port);
  bool listen(int backlog);
  // The port the socket is bound to (the one the system chose for port 0); 0 when unbound.
  int local_port() const;
  // Waits until a connection can be accepted (or data read), at most `ms` milliseconds.
  Wait wait_readable(int ms) const;
  // The next pending connection; invalid on failure.
  LoopbackSocket accept();
  // Connects to 127.0.0.1:port, giving up after `ms` milliseconds.
  bool connect_within(int port, int ms);
  // Sends all bytes, each wait bounded by `ms` milliseconds.
  bool send_all(std::string_view bytes, int ms);
  // One read of at most `max` bytes, waiting at most `ms`; empty on failure or time-out.
  std::string receive_once(std::size_t max, int ms);
  // Ends every pending and future wait on the socket (a blocked accept returns at once on
  // POSIX); the handle stays open until close().
  void shutdown_both();
  void close();
  // Closes with a reset instead of the orderly close. The side that closes first keeps the
  // connection in TIME_WAIT, and on a listening port that would keep a later start from
  // binding it for a minute.
  void close_at_once();

 private:
  explicit LoopbackSocket(NativeSocket handle) : handle_(handle) {}
  NativeSocket handle_ = invalid_handle();
  static NativeSocket invalid_handle();
};

}  // namespace orvane
