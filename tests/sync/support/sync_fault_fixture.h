#pragma once
// The setting of the engine's fault tests: tally-sim with "Acme Traders" (450 vouchers),
// portal-sim with the company activated as company_id 11, config.ini with batches of 200, and
// the checks every fault test ends with: the watermark never claims a voucher the portal lacks,
// and a clean run afterwards delivers everything.
#include <cstddef>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "support/sync_sims_test.h"

namespace orvane::test {

inline constexpr long long kAcmeId = 11;
inline constexpr const char* kSkipLine = "Headless sync already running — skipping this trigger.";

unsigned long long number_of(const std::string& text);
// Every voucher Tally holds for the company now: GUID to ALTERID.
std::map<std::string, unsigned long long> tally_vouchers(const SyncSims& sims,
                                                         const std::string& company = kAcme);
unsigned long long stored_watermark(const SyncSims& sims, const std::string& company = kAcme);
// The company's resend hold as config.ini holds it, "(none)" without one.
std::string resend_hold(const SyncSims& sims, const std::string& company = kAcme);

class SyncFaultTest : public ::testing::Test {
 protected:
  SyncFaultTest() : SyncFaultTest({"--companies", "1", "--vouchers", "450"}) {}
  // tally-sim with these arguments instead.
  explicit SyncFaultTest(std::vector<std::string> tally_args);

  // Runs the agent once, expecting the exit status, and returns the log lines the run added.
  std::string run(int expected_status = 0);
  std::size_t log_size() const;
  // The watermark never claims a voucher the portal does not hold. `company` is the name in
  // Tally and on the portal.
  void expect_watermark_backed_by_portal(const std::string& company = kAcme);
  // A clean run brings every voucher to the portal and the watermark to Tally's highest.
  void expect_clean_run_delivers_everything(const std::string& company = kAcme);
  // A synced company, then an incremental run whose first of two batches the portal refuses:
  // the hold is the watermark the phase started from.
  void fail_an_incremental_export();
  // An option of section [agent] in config.ini, "(none)" when absent.
  std::string agent_option(const std::string& key) const;
  // Waits until portal-sim has seen at least n ingest requests while the agent runs.
  void wait_for_ingest_request(int n, const std::future<RunResult>& agent);

  SyncSims sims;
};

}  // namespace orvane::test
