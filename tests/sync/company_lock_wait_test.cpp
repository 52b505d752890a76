// A company sync that finds another process's sync holding company_sync.lock waits for it within
// its bound, then fails that company, naming the lock, on its entry and in the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/configuration/shared_config.h"
#include "app/paths.h"
#include "app/platform/platform_file_lock.h"
#include "support/temp_dir.h"
#include "sync/company_sync.h"
#include "sync/desktop_sync.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;

TEST(CompanyLockWait, AnotherSyncThatKeepsTheLockFailsTheCompanyNamingIt) {
  test::TempDir dir;
  const auto config_file = dir / "config.ini";
  std::ofstream(config_file) << "[agent]\nserver_url = http://127.0.0.1:9/orvane/api/ingest.php\n"
                                "tally_host = http://127.0.0.1:9\n";
  SharedConfig cfg(load_cfg(config_file), config_file);
  const FileLock other_sync(company_sync_lock_file(config_file));

  std::vector<std::string> lines;
  std::vector<SyncStage> stages;
  DesktopSyncHost host;
  host.cfg = &cfg;
  host.companies = [] { return std::vector<TallyCompany>{{"Acme Traders", "g-1"}}; };
  host.log_append = [&](std::string_view msg, std::string_view tag) {
    lines.push_back(std::string(tag) + "|" + std::string(msg));
  };
  host.co_progress = [&](const std::string&, const SyncProgress& p) { stages.push_back(p.stage); };
  host.company_lock_wait = 300ms;
  AssignedCompany acme;
  acme.company_id = "7";
  acme.name = "Acme Traders";
  acme.api_key = "key-7";

  EXPECT_FALSE(sync_one_company(host, &acme));
  EXPECT_THAT(lines, Contains("info|Waiting for the other sync on this PC to finish…"));
  EXPECT_THAT(lines, Contains("error|Sync error: waited 300 ms for the lock on " +
                              path_text(company_sync_lock_file(config_file)) +
                              ", another process still holds it"));
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages.back(), SyncStage::failed);  // the entry shows "Error"
}

}  // namespace
}  // namespace orvane
