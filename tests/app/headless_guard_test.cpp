// The headless-run guard keeps two runs of one user apart, and only those: two data folders
// stand for two users of one PC.
#include "app/headless_guard.h"

#include <gtest/gtest.h>

#include "app/configuration/config.h"
#include "app/exit_status.h"
#include "app/platform/platform_file_lock.h"
#include "app/platform/platform_files.h"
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

TEST(HeadlessGuard, SkipsWhileARunOfTheSameUserHoldsItAndReleasesItAfterTheRun) {
  test::TempDir user_a, user_b;
  ActivityLog log(user_a / "orvane_agent.log");
  bool other_user_ran = false;

  const int status = run_with_headless_guard(log, user_a.path(), [&] {
    bool ran = false;
    EXPECT_EQ(run_with_headless_guard(log, user_a.path(), [&] { return ran = true, 7; }),
              exit_status::run_in_progress);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(test::read_file(user_a / "orvane_agent.log").ends_with(skip_line()));
    ActivityLog log_b(user_b / "orvane_agent.log");
    EXPECT_EQ(
        run_with_headless_guard(log_b, user_b.path(), [&] { return other_user_ran = true, 0; }), 0);
    return 7;
  });
  EXPECT_EQ(status, 7);
  EXPECT_TRUE(other_user_ran);
  EXPECT_THROW(run_with_headless_guard(log, user_a.path(),
                                       []() -> int { throw std::runtime_error("run failed"); }),
               std::runtime_error);
  bool ran_after = false;  // released after a failed run too
  EXPECT_EQ(run_with_headless_guard(log, user_a.path(), [&] { return ran_after = true, 0; }), 0);
  EXPECT_TRUE(ran_after);
}

TEST(HeadlessGuard, AGuardThatCannotBeSetUpIsLoggedAndTheRunGoesOn) {
  test::TempDir dir;
  std::filesystem::create_directories(headless_guard_file(dir.path()));  // in the way
  ActivityLog log(dir / "orvane_agent.log");
  bool ran = false;
  EXPECT_EQ(run_with_headless_guard(log, dir.path(), [&] { return ran = true, 0; }), 0);
  EXPECT_TRUE(ran);
  const std::string text = test::read_file(dir / "orvane_agent.log");
  EXPECT_NE(text.find("[WARNING] Headless-run guard not available (Cannot lock "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("); running without it."), std::string::npos) << text;
}

// The real program: a scheduled start of the user while their run holds the guard skips it;
// another user's start on the same PC runs.
TEST(HeadlessGuard, TheProgramSkipsForItsOwnUserOnly) {
  test::TempDir user_a, user_b;
  for (const test::TempDir* appdata : {&user_a, &user_b}) {
    std::filesystem::create_directories(*appdata / "Orvane");
    // Fails the run with "not configured" if it gets as far as reading the configuration.
    test::write_file(*appdata / "Orvane" / "config.ini", "[agent]\n");
  }
  const FileLock held(headless_guard_file(user_a / "Orvane"));
  const auto run = [](const test::TempDir& appdata) {
    return test::run_program(test::built_program("orvane-agent"), {"--once"},
                             {"APPDATA=" + appdata.path().string()}, 60);
  };

  const test::RunResult skipped = run(user_a);
  EXPECT_EQ(skipped.exit_code, exit_status::run_in_progress);
  EXPECT_EQ(skipped.out, "");
  EXPECT_EQ(skipped.err, "");
  const std::string log = test::read_file(user_a / "Orvane" / "orvane_agent.log");
  EXPECT_TRUE(log.ends_with(skip_line())) << log;
  EXPECT_EQ(log.find(platform_eol()), log.size() - platform_eol().size());  // that one line only

  EXPECT_EQ(run(user_b).exit_code, exit_status::not_configured);
}

}  // namespace
}  // namespace orvane
