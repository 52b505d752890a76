/*
 * Runs the agent against both simulators and compares three records of the same vouchers: what
 * Tally holds, what the portal stored and the watermark in config.ini. The free functions read
 * these afresh on every call, so a check sees the state at the moment it is made. The fixture sets
 * up one company, and its methods bring about a failed run or check what a run left behind.
 */
#include "sync/support/sync_fault_fixture.h"

#include <chrono>

#include <gmock/gmock.h>

#include "app/configuration/config.h"
#include "app/exit_status.h"
#include "app/text_utils.h"
#include "sync/watermark_key.h"
#include "sync/watermarks.h"
#include "tally/reply_scanner.h"
#include "tally/reply_spool.h"
#include "tally/voucher_batches.h"

namespace orvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The opening tag is searched without its closing bracket, so one with attributes matches too. The
// text is trimmed: " 12" comes back as "12". A missing tag gives npos, which the later searches
// carry through to the empty result.
std::string element_text(std::string_view block, std::string_view tag) {
  const std::string open = std::string("<").append(tag);
  const std::size_t start = block.find(open);
  const std::size_t text = block.find('>', start);
  const std::size_t end = block.find(std::string("</").append(tag).append(">"), text);
  if (start == std::string_view::npos || end == std::string_view::npos) return "";
  return std::string(trim(block.substr(text + 1, end - text - 1)));
}

}  // namespace

// Empty text reads as 0, so a missing watermark counts as one that claims nothing; text that does
// not begin with a number throws.
unsigned long long number_of(const std::string& text) {
  return text.empty() ? 0 : std::stoull(text);
}

std::map<std::string, unsigned long long> tally_vouchers(const SyncSims& sims,
                                                         const std::string& company) {
  const std::string reply(receive_all_vouchers(sims.tally().url(), company, 60, {}).whole_text());
  // One voucher per piece, so the GUID and ALTERID found in it belong together.
  const VoucherBatches single = split_vouchers_xml(reply, 1);
  std::map<std::string, unsigned long long> vouchers;
  for (std::size_t i = 0; i < single.size(); ++i) {
    const std::string block = single.text(i);
    vouchers[element_text(block, "GUID")] = number_of(element_text(block, "ALTERID"));
  }
  return vouchers;
}

unsigned long long stored_watermark(const SyncSims& sims, const std::string& company) {
  return number_of(
      std::string(trim(load_cfg(sims.config_file()).get("agent", watermark_key(company), ""))));
}

std::string resend_hold(const SyncSims& sims, const std::string& company) {
  const auto hold = read_resend_hold(load_cfg(sims.config_file()), company);
  return hold ? hold->str() : "(none)";
}

SyncFaultTest::SyncFaultTest(std::vector<std::string> tally_args) : sims(std::move(tally_args)) {
  sims.add_company(kAcme, kAcmeId);
  sims.write_config({{"voucher_batch_size", "200"}});
}

std::string SyncFaultTest::run(int expected_status) {
  // The log grows across runs, so its size beforehand marks where this run's lines begin.
  const std::size_t before = log_size();
  const RunResult result = sims.run_agent_once();
  EXPECT_EQ(result.exit_code, expected_status) << result.err;
  std::string log = sims.log_text().substr(before);
  EXPECT_THAT(log, Not(HasSubstr(kSkipLine)))
      << "another program on this machine held the headless guard port";
  return log;
}
std::size_t SyncFaultTest::log_size() const {
  return std::filesystem::exists(sims.log_file()) ? sims.log_text().size() : 0;
}

void SyncFaultTest::expect_watermark_backed_by_portal(const std::string& company) {
  const unsigned long long watermark = stored_watermark(sims, company);
  const auto portal = sims.portal_vouchers(company);
  for (const auto& [guid, alterid] : tally_vouchers(sims, company)) {
    // A voucher above the watermark is not claimed, so the portal may still lack it.
    if (alterid > watermark) continue;
    auto held = portal.find(guid);
    ASSERT_NE(held, portal.end()) << "voucher " << guid << " (ALTERID " << alterid
                                  << ") is below the watermark " << watermark
                                  << " but not on the portal";
    EXPECT_EQ(number_of(held->second), alterid) << guid;
  }
  // A watermark of 0 claims nothing, so the portal need not have a highest ALTERID then.
  if (watermark > 0) {
    const auto highest = sims.portal_company(company)["highest_alterid"];
    ASSERT_TRUE(highest.is_string());
    EXPECT_LE(watermark, number_of(highest.get<std::string>()));
  }
}

void SyncFaultTest::expect_clean_run_delivers_everything(const std::string& company) {
  // Leftover portal faults have to go before the run, or it could fail for the earlier reason.
  sims.portal_fault({{"clear", "1"}});
  sims.tally_control("reset");
  const std::string log = run();
  EXPECT_THAT(log, HasSubstr("=== Headless sync complete ==="));
  EXPECT_THAT(log, Not(HasSubstr("Headless sync error")));
  const auto tally = tally_vouchers(sims, company);
  const auto portal = sims.portal_vouchers(company);
  // Equal sizes rule out extra vouchers on the portal; the loop below finds missing or outdated
  // ones.
  EXPECT_EQ(portal.size(), tally.size());
  for (const auto& [guid, alterid] : tally) {
    auto held = portal.find(guid);
    ASSERT_NE(held, portal.end()) << "voucher " << guid << " never reached the portal";
    EXPECT_EQ(number_of(held->second), alterid) << guid;
  }
  EXPECT_EQ(std::to_string(stored_watermark(sims, company)), sims.tally_max_alterid(company));
}

void SyncFaultTest::fail_an_incremental_export() {
  run();
  // At the fixture's batch size of 200, 250 edits make two batches, 200 and 50.
  sims.tally_control("edit", {{"company", kAcme}, {"count", "250"}});
  sims.portal_fault({{"fault", "status"}, {"target", "ingest"}, {"nth", "3"}});
  run(exit_status::sync_failed);
  sims.portal_fault({{"clear", "1"}});
  ASSERT_NE(resend_hold(sims), "(none)");
}

std::string SyncFaultTest::agent_option(const std::string& key) const {
  return load_cfg(sims.config_file()).get("agent", key, "(none)");
}

// Polls portal-sim for up to 60 seconds and gives up early once the agent has ended. A failure
// here returns only from this helper, so the calling test goes on unless it checks for it.
void SyncFaultTest::wait_for_ingest_request(int n, const std::future<RunResult>& agent) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto faults = sims.portal_state()["faults"];
    if (faults.contains("ingest") && faults["ingest"]["requests_seen"].get<int>() >= n) return;
    // This wait is also the 20 ms pause between polls.
    if (agent.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) {
      FAIL() << "the agent ended before ingest request " << n << ":\n" << sims.log_text();
    }
  }
  FAIL() << "portal-sim never saw ingest request " << n;
}

}  // namespace orvane::test
