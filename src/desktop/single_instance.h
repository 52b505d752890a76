#pragma once
// The desktop's side of the user's instance channel (app/instance_channel.h): a second start of
// the same user asks the running agent to show its window and ends; the installer asks it to
// quit. The listener thread hands each request to the UI thread.
#include <functional>
#include <memory>

#include "app/instance_channel.h"

class QWidget;

namespace orvane::desktop {

// How long a second start tries to reach the running instance (each connect and send, and the
// wait for its channel file).
inline constexpr int CLIENT_TIMEOUT_MS = 2000;

// What the listener does with each request, on the UI thread.
struct InstanceActions {
  std::function<void()> show;
  std::function<void()> quit;
};

// Starts the thread "SingleInstanceListener", which serves the channel's requests until the
// channel is closed; returns at once. The thread is detached: it ends with the process.
void start_single_instance_listener(std::shared_ptr<InstanceChannel> channel,
                                    InstanceActions actions);

// Shows, raises and focuses `root`, holding it topmost for 300 ms. UI thread only.
void _show_and_focus(QWidget* root);

}  // namespace orvane::desktop
