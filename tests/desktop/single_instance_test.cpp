// The desktop's listener on the user's instance channel.
#include "desktop/single_instance.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "desktop/support/qt_app.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

class SingleInstance : public ::testing::Test {
 protected:
  // The running instance: its lock, its channel, and a listener that shows `window`.
  std::shared_ptr<InstanceChannel> start_instance() {
    // The order is claim, open, then listen. claim() gives null when another instance holds the
    // folder; since this helper returns a value, it cannot use ASSERT and checks for null itself.
    std::shared_ptr<InstanceChannel> channel = InstanceChannel::claim(dir.path());
    EXPECT_NE(channel, nullptr);
    if (!channel) return nullptr;
    EXPECT_EQ(channel->open(), "");
    desktop::InstanceActions actions;
    // The actions point into this fixture, so the tests close the channel before they end. `quits`
    // has no lock and relies on the action running on the UI thread.
    actions.show = [this] { desktop::_show_and_focus(&window); };
    actions.quit = [this] { ++quits; };
    desktop::start_single_instance_listener(channel, actions);
    return channel;
  }

  TempDir dir;
  QWidget window;  // hidden, as after a close or a start with --tray
  int quits = 0;
};

TEST_F(SingleInstance, ASecondStartIsRefusedAndBringsTheFirstForward) {
  auto channel = start_instance();
  ASSERT_NE(channel, nullptr);
  // The first channel still holds the claim on this folder, so a second one must be refused with
  // null.
  EXPECT_EQ(InstanceChannel::claim(dir.path()), nullptr);
  EXPECT_TRUE(send_instance_request(dir.path(), InstanceRequest::show, 2000));
  EXPECT_TRUE(wait_until([&] { return window.isVisible(); }));
  // The window is brought forward by keeping it on top for a moment; the next wait checks that
  // this is taken back.
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(wait_until([&] { return !(window.windowFlags() & Qt::WindowStaysOnTopHint); }));
  // Changing window flags hides a Qt widget, so the window must have been shown again after the
  // flag was dropped.
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(quits, 0);
  channel->close();
}

TEST_F(SingleInstance, AQuitRequestReachesTheUiThread) {
  auto channel = start_instance();
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(send_instance_request(dir.path(), InstanceRequest::quit, 2000));
  EXPECT_TRUE(wait_until([&] { return quits == 1; }));
  EXPECT_FALSE(window.isVisible());
  channel->close();
}

TEST_F(SingleInstance, ARequestWaitingBeforeTheListenerStartsIsServed) {
  std::shared_ptr<InstanceChannel> channel = InstanceChannel::claim(dir.path());
  ASSERT_NE(channel, nullptr);
  ASSERT_EQ(channel->open(), "");
  // The channel is open but nobody listens yet: sending must succeed all the same, and the request
  // must wait until the listener below picks it up.
  EXPECT_TRUE(send_instance_request(dir.path(), InstanceRequest::show, 2000));  // e.g. at start
  desktop::start_single_instance_listener(channel,
                                          {[this] { desktop::_show_and_focus(&window); }, [] {}});
  EXPECT_TRUE(wait_until([&] { return window.isVisible(); }));
  channel->close();
}

TEST_F(SingleInstance, ClosingTheChannelFreesTheLockAndEndsTheListener) {
  auto channel = start_instance();
  ASSERT_NE(channel, nullptr);
  channel->close();
  EXPECT_FALSE(send_instance_request(dir.path(), InstanceRequest::show, 300));
  // `channel` is still held here, so it is close() that frees the lock, not the end of the last
  // pointer.
  auto again = InstanceChannel::claim(dir.path());
  EXPECT_NE(again, nullptr);
  process_events();
  // The refused show request must not have reached the window, even after pending events are
  // processed.
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace orvane::test
