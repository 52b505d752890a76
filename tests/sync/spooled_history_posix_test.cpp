// A voucher history larger than the agent holds in memory goes through a spool file: a spool
// that cannot be written fails that company alone, with one clear line and nothing advanced;
// the next run sends the whole history from the spool, and a spool left behind is removed.
#include <signal.h>
#include <sys/resource.h>

#include "app/platform/platform_spool_file.h"
#include "support/file_io.h"
#include "support/sync_sims_test.h"
#include "sync/headless_run.h"
#include "sync/support/headless_in_process.h"
#include "sync/watermark_key.h"
#include "tally/reply_spool.h"

namespace orvane {
namespace {

constexpr const char* kLarge = kAcme;
constexpr const char* kSmall = kSharma;

class SpooledHistory : public ::testing::Test {
 protected:
  SpooledHistory() : sims({"--companies", "2", "--vouchers", "300"}) {
    sims.add_company(kLarge, 51);
    sims.add_company(kSmall, 52);
    sims.write_config({{"voucher_batch_size", "5000"}});
    // About 1,240 bytes a voucher: the full export of kLarge passes the spool threshold.
    sims.tally_control("add", {{"company", kLarge}, {"count", "30000"}});
  }

  std::string run() {
    test::InProcessRun run = test::run_headless_in_process(sims);
    status = run.status;
    return std::move(run.log);
  }
  std::string stored(const std::string& key) { return test::stored_agent_value(sims, key); }
  std::size_t spool_files() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sims.app_dir()))
      n += entry.path().filename().string().starts_with(SPOOL_FILE_PREFIX);
    return n;
  }

  SyncSims sims;
  int status = -1;
};

TEST_F(SpooledHistory, AFullDiskFailsThatCompanyOnlyAndTheNextRunSendsEverything) {
  test::write_file(sims.app_dir() / "orvane_spool-left-by-a-kill", "<ENVELOPE>");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 8 << 20;  // config.ini and the log fit, the spool does not
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string log = run();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(spool_files(), 0u);
  EXPECT_THAT(log, HasSubstr("[ERROR] [51 \"Acme Traders\"] Headless sync error: voucher spool "));
  EXPECT_THAT(log, HasSubstr(": cannot be written: File too large"));
  EXPECT_EQ(sims.portal_company(kLarge)["vouchers"], 0);
  EXPECT_EQ(stored(watermark_key(kLarge)), "(none)");
  EXPECT_EQ(stored(resend_hold_key(kLarge)), "(none)");
  EXPECT_EQ(sims.portal_company(kSmall)["vouchers"], 300);
  EXPECT_EQ(stored(watermark_key(kSmall)), sims.tally_max_alterid(kSmall));
  EXPECT_EQ(status, exit_status::sync_failed);

  log = run();
  EXPECT_THAT(log, HasSubstr("[51 \"Acme Traders\"] Found 30300 voucher(s) spanning "));
  EXPECT_THAT(log, HasSubstr("[51 \"Acme Traders\"] Vouchers batch 7/7 (300): {"));
  EXPECT_THAT(log, Not(HasSubstr("ERROR")));
  EXPECT_EQ(sims.portal_company(kLarge)["vouchers"], 30300);
  EXPECT_EQ(stored(watermark_key(kLarge)), sims.tally_max_alterid(kLarge));
  EXPECT_EQ(status, exit_status::synced);
  EXPECT_EQ(spool_files(), 0u);
}

}  // namespace
}  // namespace orvane
