#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "app/loopback_socket.h"
#include "desktop/single_instance.h"
#include "desktop/support/qt_app.h"
#include "support/sim_process.h"

namespace orvane::test {
namespace {

using orvane::LoopbackSocket;

// Connects to the port and sends the bytes, as a second start or a foreign program would.
void send_to(int port, std::string_view bytes) {
  LoopbackSocket client = LoopbackSocket::open_tcp();
  ASSERT_TRUE(client.connect_within(port, 2000));
  ASSERT_TRUE(client.send_all(bytes, 2000));
}

TEST(SingleInstance, ASecondStartIsRefusedAndBringsTheFirstForward) {
  const int port = free_loopback_port();
  auto lock = desktop::acquire_single_instance_lock(port);
  ASSERT_NE(lock, nullptr);
  QWidget window;  // hidden, as after a close or a start with --tray
  desktop::start_single_instance_listener(lock, &window);

  EXPECT_EQ(desktop::acquire_single_instance_lock(port), nullptr);
  EXPECT_TRUE(wait_until([&] { return window.isVisible(); }));
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(wait_until([&] { return !(window.windowFlags() & Qt::WindowStaysOnTopHint); }));
  EXPECT_TRUE(window.isVisible());
  lock->close();
}

TEST(SingleInstance, AShowRequestWaitingBeforeTheListenerStartsIsServed) {
  const int port = free_loopback_port();
  auto lock = desktop::acquire_single_instance_lock(port);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(desktop::acquire_single_instance_lock(port), nullptr);  // e.g. during setup
  QWidget window;
  desktop::start_single_instance_listener(lock, &window);
  EXPECT_TRUE(wait_until([&] { return window.isVisible(); }));
  lock->close();
}

TEST(SingleInstance, ClosingTheLockFreesThePortAndEndsTheListener) {
  const int port = free_loopback_port();
  auto lock = desktop::acquire_single_instance_lock(port);
  ASSERT_NE(lock, nullptr);
  QWidget window;
  desktop::start_single_instance_listener(lock, &window);
  EXPECT_EQ(desktop::acquire_single_instance_lock(port), nullptr);
  ASSERT_TRUE(wait_until([&] { return window.isVisible(); }));  // a request was served
  lock->close();
  lock->close();  // twice is harmless
  auto again = desktop::acquire_single_instance_lock(port);
  EXPECT_NE(again, nullptr);
  again->close();
}

TEST(SingleInstance, AForeignProgramOnThePortMakesTheStartEndQuietly) {
  const int port = free_loopback_port();
  {
    LoopbackSocket bound_only = LoopbackSocket::open_tcp();  // refuses connections
    ASSERT_TRUE(bound_only.bind_exclusive(port));
    EXPECT_EQ(desktop::acquire_single_instance_lock(port), nullptr);
  }
  LoopbackSocket listening = LoopbackSocket::open_tcp();  // accepts and never reads
  ASSERT_TRUE(listening.bind_exclusive(port));
  ASSERT_TRUE(listening.listen(5));
  EXPECT_EQ(desktop::acquire_single_instance_lock(port), nullptr);
  LoopbackSocket peer = listening.accept();
  EXPECT_EQ(peer.receive_once(16, 2000), "SHOW\n");
}

TEST(SingleInstance, OnlyShowWithinTheFirstSixteenBytesCounts) {
  struct Case {
    const char* bytes;
    bool show;
  };
  for (const Case& c : {Case{"SHOW\n", true}, Case{"xxSHOWyy", true}, Case{"", false},
                        Case{"SHO", false}, Case{"show\n", false}})
    EXPECT_EQ(desktop::is_show_message(c.bytes), c.show) << c.bytes;

  const int port = free_loopback_port();
  LoopbackSocket server = LoopbackSocket::open_tcp();
  ASSERT_TRUE(server.bind_exclusive(port));
  ASSERT_TRUE(server.listen(5));
  send_to(port, "0123456789abcdSHOW\n");
  LoopbackSocket connection = server.accept();
  const std::string first_read = connection.receive_once(16, 2000);
  EXPECT_EQ(first_read, "0123456789abcdSH");
  EXPECT_FALSE(desktop::is_show_message(first_read));
}

TEST(SingleInstance, ConnectionsWithoutShowLeaveTheListenerServing) {
  const int port = free_loopback_port();
  auto lock = desktop::acquire_single_instance_lock(port);
  ASSERT_NE(lock, nullptr);
  QWidget quiet;
  desktop::start_single_instance_listener(lock, &quiet);
  send_to(port, "HELLO\n");
  {
    LoopbackSocket silent = LoopbackSocket::open_tcp();
    ASSERT_TRUE(silent.connect_within(port, 2000));
  }
  // A later request is still served, after the two above: the listener went on.
  EXPECT_EQ(desktop::acquire_single_instance_lock(port), nullptr);
  EXPECT_TRUE(wait_until([&] { return quiet.isVisible(); }));
  lock->close();
}

}  // namespace
}  // namespace orvane::test
