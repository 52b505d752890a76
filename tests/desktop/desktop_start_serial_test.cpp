// Starts of the real program while port 47236 is already held.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>

#include "app/loopback_socket.h"
#include "desktop/single_instance.h"
#include "desktop/support/qt_app.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

using orvane::LoopbackSocket;

// Other programs on this machine may have used the port a moment ago, and a connection that
// they closed first holds it for up to a minute (TIME_WAIT). Waits until it can be bound.
bool wait_for_free_port(int port) {
  return wait_until(
      [port] {
        LoopbackSocket probe = LoopbackSocket::open_tcp();
        return probe.bind_exclusive(port);
      },
      70'000);
}

class DesktopStart : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(wait_for_free_port(desktop::SINGLE_INSTANCE_PORT)); }

  RunResult start_agent() {
    return run_program(built_program("orvane-agent"), {},
                       {"APPDATA=" + appdata.path().string(), "QT_QPA_PLATFORM=offscreen"}, 60);
  }
  TempDir appdata;
};

TEST_F(DesktopStart, ASecondStartEndsAtOnceAndBringsTheFirstForward) {
  auto lock = desktop::acquire_single_instance_lock();
  ASSERT_NE(lock, nullptr);
  QWidget first_window;
  desktop::start_single_instance_listener(lock, &first_window);

  const RunResult second = start_agent();
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_TRUE(wait_until([&] { return first_window.isVisible(); }));
  EXPECT_FALSE(std::filesystem::exists(appdata / "Orvane" / "config.ini"));
  lock->close();
}

TEST_F(DesktopStart, AForeignProgramHoldingThePortMakesTheStartEndQuietly) {
  LoopbackSocket foreign = LoopbackSocket::open_tcp();
  ASSERT_TRUE(foreign.bind_exclusive(desktop::SINGLE_INSTANCE_PORT));
  for (int attempt = 0; attempt < 2; ++attempt) {  // bound only, then also listening
    const RunResult start = start_agent();
    EXPECT_EQ(start.exit_code, 0) << start.err;
    EXPECT_EQ(start.out, "");
    EXPECT_EQ(start.err, "");
    ASSERT_TRUE(foreign.listen(5));
  }
  LoopbackSocket message = foreign.accept();
  EXPECT_EQ(message.receive_once(16, 2000), "SHOW\n");
  message.close_at_once();  // leaves the port free for the next start
}

}  // namespace
}  // namespace orvane::test
