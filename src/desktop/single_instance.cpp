/*
 * Runs a detached thread that waits for requests on the instance channel and posts the matching
 * action to the UI thread, and brings a window to the front. An error from the channel ends the
 * thread, while a wait that runs out starts the next one.
 */
#include "desktop/single_instance.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <thread>

#include "desktop/thread_name.h"
#include "desktop/ui_post.h"

namespace orvane::desktop {
namespace {

constexpr int ACCEPT_WAIT_MS = 500;
constexpr int TOPMOST_HOLD_MS = 300;

void serve_requests(const std::shared_ptr<InstanceChannel>& channel,
                    const InstanceActions& actions) {
  for (;;) {
    const InstanceChannel::Next next = channel->next_request(ACCEPT_WAIT_MS);
    if (next.status == LoopbackSocket::Wait::error) return;  // the channel was closed
    if (!next.request) continue;
    const std::function<void()>& action =
        *next.request == InstanceRequest::show ? actions.show : actions.quit;
    // Without an application object or an action, the request is dropped and the loop goes on.
    if (QCoreApplication* app = QCoreApplication::instance(); app && action)
      post_to_ui(app, action);
  }
}

}  // namespace

void start_single_instance_listener(std::shared_ptr<InstanceChannel> channel,
                                    InstanceActions actions) {
  std::thread([channel = std::move(channel), actions = std::move(actions)] {
    set_current_thread_name("SingleInstanceListener");
    serve_requests(channel, actions);
  }).detach();
}

void _show_and_focus(QWidget* root) {
  root->showNormal();
  root->raise();
  // Changing the window flags re-creates the native window, which hides it: show it again.
  root->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  root->showNormal();
  // With `root` as context, the call is dropped if the window is destroyed first. Clearing the
  // flag hides the window again, hence another showNormal().
  QTimer::singleShot(TOPMOST_HOLD_MS, root, [root] {
    root->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    root->showNormal();
  });
  root->activateWindow();
  root->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace orvane::desktop
