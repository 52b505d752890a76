// The real `orvane-agent --once` while another process keeps one of the data folder's locks and
// never lets go: the run waits a bounded time, names the lock at ERROR and ends with 1; it never
// hangs, nor do the runs after it. A run that is skipped waits for no lock at all.
#include <ostream>

#include "app/headless_guard.h"
#include "app/paths.h"
#include "app/platform/platform_file_lock.h"
#include "support/file_io.h"
#include "support/sync_sims_test.h"

namespace orvane {
namespace {

struct HeldLock {
  const char* name;
  const char* file;        // in the data folder
  const char* error_head;  // the ERROR line up to the lock's path
  bool syncs;              // whether the run goes on to sync (without the lock)
};

// The case's name in test output, instead of its bytes.
void PrintTo(const HeldLock& c, std::ostream* out) {
  *out << c.name;
}

class HeldLocks : public ::testing::TestWithParam<HeldLock> {};

// Each case waits the product's 30 s once.
TEST_P(HeldLocks, TheRunWaitsABoundedTimeNamesTheLockAndEndsWithOne) {
  const HeldLock& held = GetParam();
  SyncSims sims({"--companies", "1", "--vouchers", "20"});
  sims.add_company(kAcme, 51);
  sims.write_config();
  const auto lock_file = sims.app_dir() / held.file;
  const FileLock other_process(lock_file);

  const test::RunResult result = sims.run_agent_once();
  EXPECT_EQ(result.exit_code, exit_status::sync_failed) << result.err;
  const std::string log = sims.log_text();
  EXPECT_THAT(log,
              HasSubstr(std::string("[ERROR] ") + held.error_head + "waited 30 s for the lock on " +
                        path_text(lock_file) + ", another process still holds it"));
  if (held.syncs) {
    EXPECT_THAT(log, HasSubstr("=== Headless sync complete ==="));
    EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 20);
  } else {
    EXPECT_THAT(log, Not(HasSubstr("=== Headless sync started")));
    EXPECT_EQ(sims.portal_company(kAcme)["bundles"], 0);  // nothing sent
  }
}

INSTANTIATE_TEST_SUITE_P(
    Once, HeldLocks,
    ::testing::Values(
        // Nothing could be saved: no watermark, no resend hold before the first voucher batch.
        HeldLock{"config_ini", "config.ini.lock", "config.ini cannot be saved: ", false},
        // The log goes on without its lock; the run has done its work but says the log's fault.
        HeldLock{"log", "orvane_agent.log.lock", "Activity log: ", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that is skipped touches none of the data folder's files, so no lock can hold it up.
TEST(HeldLocksSkipped, ASkippedRunWaitsForNoLockAndLeavesLeftOversToTheRunning) {
  SyncSims sims({"--companies", "1", "--vouchers", "20"});
  sims.write_config();
  const auto left_over = sims.app_dir() / "config.ini.tmp-Ab12Cd";
  test::write_file(left_over, "[agent]\n");
  const FileLock running(headless_guard_file(sims.app_dir()));
  const FileLock saving(lock_file_for(sims.config_file()));

  const test::RunResult result = sims.run_agent_once();
  EXPECT_EQ(result.exit_code, exit_status::run_in_progress) << result.err;
  EXPECT_TRUE(std::filesystem::exists(left_over));
}

}  // namespace
}  // namespace orvane
