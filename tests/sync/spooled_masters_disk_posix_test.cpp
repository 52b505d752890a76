// A ledger list too large for memory goes through two spools, the reply's and the upload's:
// either one meeting a full disk fails the company with one clear line, sends nothing, and leaves
// no spool behind; the next run sends everything.
#include <signal.h>
#include <sys/resource.h>

#include "app/platform/platform_spool_file.h"
#include "support/sync_sims_test.h"
#include "sync/support/headless_in_process.h"

namespace orvane {
namespace {

// Spooled from this size on: the ledger list (about 1.8 MB) goes to a spool, the stock list and
// the vouchers stay in memory.
constexpr std::size_t kThreshold = std::size_t{512} << 10;

struct DiskCase {
  const char* name;
  const char* compress;        // config.ini's switch; off, the upload outgrows the reply
  rlim_t file_limit;           // as a full disk: the largest file that can be written
  const char* expected_error;  // the one ERROR line's failure
};

void PrintTo(const DiskCase& c, std::ostream* os) {
  *os << c.name;
}

class FullDiskWhileSpoolingLedgers : public ::testing::TestWithParam<DiskCase> {
 protected:
  FullDiskWhileSpoolingLedgers()
      : sims({"--companies", "1", "--vouchers", "40", "--ledgers", "3500", "--stock", "20"}) {
    sims.add_company(kAcme, 61);
    sims.write_config({{"compress", GetParam().compress}, {"encrypt", "false"}});
  }

  test::InProcessRun run() { return test::run_headless_in_process(sims, {kThreshold}); }
  std::size_t spool_files() const {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sims.app_dir()))
      n += entry.path().filename().string().starts_with(SPOOL_FILE_PREFIX);
    return n;
  }

  test::SyncSims sims;
};

TEST_P(FullDiskWhileSpoolingLedgers, FailsTheCompanyWithOneLineAndSendsNothing) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = GetParam().file_limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  test::InProcessRun failed = run();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(failed.status, exit_status::sync_failed);
  EXPECT_EQ(spool_files(), 0u);
  EXPECT_THAT(failed.log, HasSubstr("[ERROR] [61 \"Acme Traders\"] Headless sync error: " +
                                    std::string(GetParam().expected_error) + " "));
  EXPECT_THAT(failed.log, HasSubstr(": cannot be written: File too large"));
  std::size_t errors = 0;
  for (std::size_t at = failed.log.find("[ERROR]"); at != std::string::npos;
       at = failed.log.find("[ERROR]", at + 1))
    ++errors;
  EXPECT_EQ(errors, 1u) << failed.log;
  EXPECT_EQ(sims.portal_company(kAcme)["bundles"], 0) << "nothing sent";

  const test::InProcessRun next = run();
  EXPECT_EQ(next.status, exit_status::synced) << next.log;
  EXPECT_THAT(next.log, HasSubstr("[61 \"Acme Traders\"] Ledgers: {"));
  EXPECT_THAT(next.log, Not(HasSubstr("ERROR")));
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 40);
  EXPECT_EQ(spool_files(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Spools, FullDiskWhileSpoolingLedgers,
    ::testing::Values(
        // The reply itself does not fit.
        DiskCase{"reply_spool", "true", 1 << 20, "ledger spool"},
        // The reply fits; its upload, Base64 of the uncompressed bundle, does not.
        DiskCase{"upload_spool", "false", 2 << 20, "ledgers upload spool"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
