#include "desktop/single_instance.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <thread>

#include "desktop/thread_name.h"
#include "desktop/ui_post.h"

namespace orvane::desktop {
namespace {

constexpr int LISTEN_BACKLOG = 5;
constexpr int ACCEPT_WAIT_MS = 500;
constexpr int CLIENT_TIMEOUT_MS = 2000;
constexpr std::size_t RECEIVE_SIZE = 16;
// A client that connects and never writes must not hold up later show requests for ever.
constexpr int READ_WAIT_MS = 2000;
constexpr int TOPMOST_HOLD_MS = 300;

void send_show_request(int port) {
  LoopbackSocket client = LoopbackSocket::open_tcp();
  if (client.connect_within(port, CLIENT_TIMEOUT_MS)) client.send_all("SHOW\n", CLIENT_TIMEOUT_MS);
}

void serve_show_requests(const std::shared_ptr<LockSocket>& lock, const UiHandle<QWidget>& root) {
  for (;;) {
    LockSocket::Accepted accepted = lock->accept_within(ACCEPT_WAIT_MS);
    if (accepted.status == LoopbackSocket::Wait::timeout) continue;
    if (accepted.status == LoopbackSocket::Wait::error) return;  // the lock was closed
    if (!accepted.connection.valid()) continue;
    const std::string message = accepted.connection.receive_once(RECEIVE_SIZE, READ_WAIT_MS);
    accepted.connection.close_at_once();
    if (!is_show_message(message)) continue;
    if (QCoreApplication* app = QCoreApplication::instance()) {
      post_to_ui(app, [root] {
        if (*root) _show_and_focus(*root);
      });
    }
  }
}

}  // namespace

LockSocket::Accepted LockSocket::accept_within(int ms) {
  std::lock_guard lock(mutex_);
  const LoopbackSocket::Wait status = socket_.wait_readable(ms);
  // A listening socket that is being shut down reports readable and then fails to accept.
  if (closing_) return {LoopbackSocket::Wait::error, {}};
  if (status != LoopbackSocket::Wait::ready) return {status, {}};
  return {status, socket_.accept()};
}

void LockSocket::close() {
  closing_ = true;
  socket_.shutdown_both();
  std::lock_guard lock(mutex_);
  socket_.close();
}

std::shared_ptr<LockSocket> acquire_single_instance_lock(int port) {
  LoopbackSocket socket = LoopbackSocket::open_tcp();
  if (socket.bind_exclusive(port) && socket.listen(LISTEN_BACKLOG))
    return std::make_shared<LockSocket>(std::move(socket));
  socket.close();
  send_show_request(port);
  return nullptr;
}

bool is_show_message(std::string_view bytes) {
  return bytes.find("SHOW") != std::string_view::npos;
}

void start_single_instance_listener(std::shared_ptr<LockSocket> lock, QWidget* root) {
  std::thread([lock = std::move(lock), root = ui_handle(root)] {
    set_current_thread_name("SingleInstanceListener");
    serve_show_requests(lock, root);
  }).detach();
}

void _show_and_focus(QWidget* root) {
  root->showNormal();
  root->raise();
  // Changing the window flags re-creates the native window, which hides it: show it again.
  root->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  root->showNormal();
  QTimer::singleShot(TOPMOST_HOLD_MS, root, [root] {
    root->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    root->showNormal();
  });
  root->activateWindow();
  root->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace orvane::desktop
