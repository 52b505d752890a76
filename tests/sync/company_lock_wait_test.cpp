// A company sync that finds another process's sync holding company_sync.lock waits for it within
// its bound, says so, then fails that company with a reason that names the lock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/configuration/shared_config.h"
#include "app/paths.h"
#include "app/platform/platform_file_lock.h"
#include "support/sync_sims_test.h"
#include "support/temp_dir.h"
#include "sync/company_sync.h"
#include "sync/support/headless_in_process.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(CompanyLockWait, AnotherSyncThatKeepsTheLockFailsTheCompanyNamingIt) {
  test::TempDir dir;
  const auto config_file = dir / "config.ini";
  std::ofstream(config_file) << "[agent]\nserver_url = http://127.0.0.1:9/orvane/api/ingest.php\n"
                                "tally_host = http://127.0.0.1:9\n";
  SharedConfig cfg(load_cfg(config_file), config_file);
  const FileLock other_sync(company_sync_lock_file(config_file));

  std::vector<std::string> told;
  CompanySyncContext context;
  context.cfg = &cfg;
  context.company_lock_wait = 300ms;
  const AgentSettings settings = read_agent_settings(cfg);
  const CompanySyncJob job{{"7", "key-7", ""}, "Acme Traders", settings, nullptr, {}};

  const CompanySyncResult result = sync_company(context, job, [&](const CompanySyncEvent& event) {
    if (const auto* note = std::get_if<sync_event::Note>(&event))
      told.push_back(std::string(note->tag) + "|" + note->text);
    if (const auto* failed = std::get_if<sync_event::Failed>(&event))
      told.push_back("failed|" + failed->reason);
  });
  EXPECT_EQ(result.outcome, CompanySyncOutcome::failed);
  EXPECT_EQ(result.uploads, 0);
  EXPECT_EQ(told, (std::vector<std::string>{"info|Waiting for the other sync on this PC to finish…",
                                            "failed|waited 300 ms for the lock on " +
                                                path_text(company_sync_lock_file(config_file)) +
                                                ", another process still holds it"}));
}

// A run's waits for the lock share one bound: a holder that never lets go costs the run that
// bound once, however many companies it has; each company after it fails at once, with the same
// reason.
TEST(CompanyLockWait, TheWholeRunWaitsOnceAndEveryLaterCompanyFailsAtOnce) {
  SyncSims sims({"--companies", "3", "--vouchers", "5"});
  const std::vector<std::string> names = {"Acme Traders", "Sharma & Sons <Retail>", "Company 3"};
  for (std::size_t i = 0; i < names.size(); ++i)
    sims.add_company(names[i], 31 + static_cast<long long>(i));
  sims.write_config();
  const FileLock other_sync(company_sync_lock_file(sims.config_file()));

  HeadlessRunOptions options;
  options.company_lock_wait = 300ms;
  const test::InProcessRun run = test::run_headless_in_process(sims, options);
  EXPECT_EQ(run.status, exit_status::sync_failed);
  const std::string reason = "Headless sync error: waited 300 ms for the lock on " +
                             path_text(company_sync_lock_file(sims.config_file())) +
                             ", another process still holds it";
  for (const std::string& prefix :
       {std::string("[31 \"Acme Traders\"] "), std::string("[32 \"Sharma & Sons <Retail>\"] "),
        std::string("[33 \"Company 3\"] ")})
    EXPECT_THAT(run.log, HasSubstr("[ERROR] " + prefix + reason)) << run.log;
  // Only the first company waited.
  const std::string waiting = "Waiting for the other sync on this PC to finish";
  EXPECT_EQ(run.log.find(waiting), run.log.rfind(waiting)) << run.log;
  EXPECT_THAT(run.log, Not(HasSubstr("Ledgers: {")));
}

}  // namespace
}  // namespace orvane
