#pragma once
// One desktop instance per machine: the running instance holds a listening socket on a
// loopback port; a second start finds the port taken, sends "SHOW\n" and ends.
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "app/loopback_socket.h"

class QWidget;

namespace orvane::desktop {

inline constexpr int SINGLE_INSTANCE_PORT = 47236;

// The listening lock socket. Owned by the entry point and lent to the listener thread;
// close() may come from another thread while the listener waits.
class LockSocket {
 public:
  explicit LockSocket(LoopbackSocket socket) : socket_(std::move(socket)) {}

  struct Accepted {
    LoopbackSocket::Wait status;
    LoopbackSocket connection;  // valid when status is ready and the accept worked
  };
  // One wait of at most `ms` for a connection, then its accept.
  Accepted accept_within(int ms);
  // Frees the port; a waiting accept_within returns an error at once (POSIX) or within its
  // wait (Windows). Safe to call more than once.
  void close();

 private:
  std::mutex mutex_;  // held by a wait, so that the handle is never closed under it
  std::atomic<bool> closing_{false};
  LoopbackSocket socket_;
};

// The lock socket, or null when another process holds the port (it has then been sent the
// show message, or an attempt was made).
std::shared_ptr<LockSocket> acquire_single_instance_lock(int port = SINGLE_INSTANCE_PORT);

// Whether a connection's first read asks the running instance to show itself.
bool is_show_message(std::string_view bytes);

// Starts the thread "SingleInstanceListener" that serves show requests for `root` until the
// lock is closed; returns at once. The thread is detached: it ends with the process.
void start_single_instance_listener(std::shared_ptr<LockSocket> lock, QWidget* root);

// Shows, raises and focuses `root`, holding it topmost for 300 ms. UI thread only.
void _show_and_focus(QWidget* root);

}  // namespace orvane::desktop
