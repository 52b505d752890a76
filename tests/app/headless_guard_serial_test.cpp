#include "app/headless_guard.h"

#include <gtest/gtest.h>

#include "app/config.h"
#include "app/exit_status.h"
#include "app/loopback_socket.h"
#include "support/file_io.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

constexpr const char* kSkipLine = "[INFO] Headless sync already running — skipping this trigger.";

// The skip line as the log holds it, with this system's line end.
std::string skip_line() {
  return kSkipLine + std::string(platform_eol());
}

TEST(HeadlessGuard, SkipsWhilePortIsBoundAndReleasesItAfterTheRun) {
  test::TempDir dir;
  ActivityLog log(dir / "orvane_agent.log");
  const auto port = static_cast<std::uint16_t>(test::free_loopback_port());

  {
    std::optional<LoopbackSocket> other = LoopbackSocket::bind(port);
    ASSERT_TRUE(other.has_value());
    bool ran = false;
    EXPECT_EQ(run_with_headless_guard(
                  log, [&] { return ran = true, 7; }, port),
              exit_status::run_in_progress);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(test::read_file(dir / "orvane_agent.log").ends_with(skip_line()));
  }

  const int status = run_with_headless_guard(
      log,
      [&] {
        EXPECT_FALSE(LoopbackSocket::bind(port).has_value());  // held during the run
        return 7;
      },
      port);
  EXPECT_EQ(status, 7);
  EXPECT_THROW(run_with_headless_guard(
                   log, []() -> int { throw std::runtime_error("run failed"); }, port),
               std::runtime_error);
  EXPECT_TRUE(LoopbackSocket::bind(port).has_value());  // released after a failed run too
}

TEST(HeadlessGuard, SecondHeadlessStartOnTheSchedulerPortSkips) {
  test::TempDir appdata;
  std::filesystem::create_directories(appdata / "Orvane");
  // Would fail the run if it got as far as reading the configuration.
  test::write_file(appdata / "Orvane" / "config.ini", "[agent]\nbroken line\n");
  std::optional<LoopbackSocket> held = LoopbackSocket::bind(SCHED_PORT);
  ASSERT_TRUE(held.has_value()) << "port " << SCHED_PORT << " is busy";

  const test::RunResult result = test::run_program(test::built_program("orvane-agent"), {"--once"},
                                                   {"APPDATA=" + appdata.path().string()}, 60);
  EXPECT_EQ(result.exit_code, exit_status::run_in_progress);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const std::string log = test::read_file(appdata / "Orvane" / "orvane_agent.log");
  EXPECT_TRUE(log.ends_with(skip_line())) << log;
  EXPECT_EQ(log.find(platform_eol()), log.size() - platform_eol().size());  // that one line only
}

}  // namespace
}  // namespace orvane
