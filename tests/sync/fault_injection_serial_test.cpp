// Faults injected while the real `orvane-agent --once` syncs from tally-sim to portal-sim. After
// every fault: each Tally voucher at or below the stored watermark is on the portal as Tally has
// it, and the watermark is not above the portal's highest ALTERID. After a clean follow-up run
// the portal holds every voucher. Serial: the headless run binds the fixed guard port.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/config.h"
#include "app/exit_status.h"
#include "app/text_utils.h"
#include "support/sync_sims.h"
#include "sync/watermark_key.h"
#include "tally/reply_scanner.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

using test::SyncSims;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kAcme = "Acme Traders";
constexpr long long kAcmeId = 11;
constexpr const char* kSkipLine = "Headless sync already running — skipping this trigger.";

std::string element_text(std::string_view block, std::string_view tag) {
  const std::string open = "<" + std::string(tag);
  const std::size_t start = block.find(open);
  const std::size_t text = block.find('>', start);
  const std::size_t end = block.find("</" + std::string(tag) + ">", text);
  if (start == std::string_view::npos || end == std::string_view::npos) return "";
  return std::string(trim(block.substr(text + 1, end - text - 1)));
}

unsigned long long number_of(const std::string& text) {
  return text.empty() ? 0 : std::stoull(text);
}

// Every voucher Tally holds for the company now: GUID to ALTERID.
std::map<std::string, unsigned long long> tally_vouchers(const SyncSims& sims) {
  const std::string reply = fetch_all_vouchers_unfiltered(sims.tally().url(), kAcme, 60);
  const VoucherBatches single = split_vouchers_xml(reply, 1);
  std::map<std::string, unsigned long long> vouchers;
  for (std::size_t i = 0; i < single.size(); ++i) {
    const std::string block = single.text(i);
    vouchers[element_text(block, "GUID")] = number_of(element_text(block, "ALTERID"));
  }
  return vouchers;
}

unsigned long long stored_watermark(const SyncSims& sims) {
  return number_of(
      std::string(trim(load_cfg(sims.config_file()).get("agent", watermark_key(kAcme), ""))));
}

class FaultInjection : public ::testing::Test {
 protected:
  FaultInjection() : sims({"--companies", "1", "--vouchers", "450"}) {
    sims.add_company(kAcme, kAcmeId);
    sims.write_config({{"voucher_batch_size", "200"}});
  }

  // Runs the agent once, expecting the exit status, and returns the log lines the run added.
  std::string run(int expected_status = exit_status::synced) {
    const std::size_t before = log_size();
    const test::RunResult result = sims.run_agent_once();
    EXPECT_EQ(result.exit_code, expected_status) << result.err;
    std::string log = sims.log_text().substr(before);
    EXPECT_THAT(log, Not(HasSubstr(kSkipLine)))
        << "another program on this machine held the headless guard port";
    return log;
  }
  std::size_t log_size() const {
    return std::filesystem::exists(sims.log_file()) ? sims.log_text().size() : 0;
  }

  // The watermark never claims a voucher the portal does not hold.
  void expect_watermark_backed_by_portal() {
    const unsigned long long watermark = stored_watermark(sims);
    const auto portal = sims.portal_vouchers(kAcme);
    for (const auto& [guid, alterid] : tally_vouchers(sims)) {
      if (alterid > watermark) continue;
      auto held = portal.find(guid);
      ASSERT_NE(held, portal.end())
          << "voucher " << guid << " (ALTERID " << alterid << ") is below the watermark "
          << watermark << " but not on the portal";
      EXPECT_EQ(number_of(held->second), alterid) << guid;
    }
    if (watermark > 0) {
      const auto highest = sims.portal_company(kAcme)["highest_alterid"];
      ASSERT_TRUE(highest.is_string());
      EXPECT_LE(watermark, number_of(highest.get<std::string>()));
    }
  }

  // A clean run brings every voucher to the portal and the watermark to Tally's highest.
  void expect_clean_run_delivers_everything() {
    sims.portal_fault({{"clear", "1"}});
    sims.tally_control("reset");
    const std::string log = run();
    EXPECT_THAT(log, HasSubstr("=== Headless sync complete ==="));
    EXPECT_THAT(log, Not(HasSubstr("Headless sync error")));
    const auto tally = tally_vouchers(sims);
    const auto portal = sims.portal_vouchers(kAcme);
    EXPECT_EQ(portal.size(), tally.size());
    for (const auto& [guid, alterid] : tally) {
      auto held = portal.find(guid);
      ASSERT_NE(held, portal.end()) << "voucher " << guid << " never reached the portal";
      EXPECT_EQ(number_of(held->second), alterid) << guid;
    }
    EXPECT_EQ(std::to_string(stored_watermark(sims)), sims.tally_max_alterid(kAcme));
  }

  // Waits until portal-sim has seen at least n ingest requests while the agent runs.
  void wait_for_ingest_request(int n, const std::future<test::RunResult>& agent) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto faults = sims.portal_state()["faults"];
      if (faults.contains("ingest") && faults["ingest"]["requests_seen"].get<int>() >= n) return;
      if (agent.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) {
        FAIL() << "the agent ended before ingest request " << n << ":\n" << sims.log_text();
      }
    }
    FAIL() << "portal-sim never saw ingest request " << n;
  }

  SyncSims sims;
};

// Ingest requests of a full export of 450 in batches of 200: ledgers, stock, batch 1, 2, 3.
TEST_F(FaultInjection, PortalKilledDuringTheSecondBatch) {
  sims.portal_fault(
      {{"fault", "stall"}, {"target", "ingest"}, {"nth", "4"}, {"stall_seconds", "60"}});
  auto agent = std::async(std::launch::async, [&] { return sims.run_agent_once(); });
  wait_for_ingest_request(4, agent);
  sims.kill_portal();
  const test::RunResult result = agent.get();
  EXPECT_EQ(result.exit_code, exit_status::sync_failed) << result.err;
  const std::string log = sims.log_text();
  EXPECT_THAT(log, HasSubstr("[11 \"Acme Traders\"] Vouchers batch 2/3 (200): {"));
  EXPECT_THAT(log, HasSubstr("[11 \"Acme Traders\"] Vouchers batch 3/3 (50): {"));

  sims.restart_portal();
  sims.set_option("server_url", sims.server_url());
  EXPECT_EQ(stored_watermark(sims), 0u);
  expect_watermark_backed_by_portal();
  expect_clean_run_delivers_everything();
}

// The export's reply is cut off mid-body: the truncated text must not pass for a whole reply.
// The portal's stall on the stock upload holds the agent while the fault is set, so that only
// the voucher export meets it.
TEST_F(FaultInjection, TallyDropsTheConnectionMidBody) {
  run();
  sims.tally_control("edit", {{"company", kAcme}, {"count", "5"}});
  sims.tally_control("add", {{"company", kAcme}, {"count", "3"}});
  const unsigned long long before = stored_watermark(sims);
  sims.portal_fault(
      {{"fault", "stall"}, {"target", "ingest"}, {"nth", "2"}, {"stall_seconds", "2"}});
  const std::size_t log_before = log_size();
  auto agent = std::async(std::launch::async, [&] { return sims.run_agent_once(); });
  wait_for_ingest_request(2, agent);
  sims.tally_control("drop", {{"fraction", "0.5"}});
  EXPECT_EQ(agent.get().exit_code, exit_status::sync_failed);
  const std::string log = sims.log_text().substr(log_before);
  EXPECT_THAT(log, HasSubstr("[11 \"Acme Traders\"] Stock: {"));
  EXPECT_THAT(
      log, HasSubstr("[11 \"Acme Traders\"] Headless sync error: Tally reply broken off after "));
  EXPECT_EQ(stored_watermark(sims), before);
  sims.tally_control("reset");
  expect_watermark_backed_by_portal();
  expect_clean_run_delivers_everything();
}

struct PortalAnswer {
  const char* name;
  const char* fault;   // portal-sim's fault kind
  const char* shown;   // how the failed batch's log line shows the reply
  const char* server;  // the upload's own line for the reply; "" when it writes none
};

void PrintTo(const PortalAnswer& answer, std::ostream* out) {
  *out << answer.name;
}

class PortalAnswers : public FaultInjection, public ::testing::WithParamInterface<PortalAnswer> {};

// The failed run must also say so: a non-zero exit status and an ERROR line for the company.
TEST_P(PortalAnswers, FailedSecondBatchKeepsTheWatermark) {
  sims.portal_fault({{"fault", GetParam().fault}, {"target", "ingest"}, {"nth", "4"}});
  const std::string log = run(exit_status::sync_failed);
  EXPECT_THAT(log, HasSubstr(std::string("[11 \"Acme Traders\"] Vouchers batch 2/3 (200): ") +
                             GetParam().shown));
  EXPECT_THAT(log, HasSubstr("[11 \"Acme Traders\"] Vouchers batch 3/3 (50): {"));
  if (*GetParam().server) EXPECT_THAT(log, HasSubstr(GetParam().server));
  EXPECT_THAT(log, HasSubstr("[ERROR] [11 \"Acme Traders\"] Headless sync error: 1 of 5 uploads "
                             "not accepted by the portal"));
  EXPECT_EQ(stored_watermark(sims), 0u);
  expect_watermark_backed_by_portal();
  expect_clean_run_delivers_everything();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PortalAnswers,
    ::testing::Values(
        PortalAnswer{"http_500", "status", "{\"error\":\"HTTP 500", "[ERROR] HTTP 500: "},
        PortalAnswer{"not_json", "text", "{\"error\":\"Bad JSON: OK\"",
                     "[WARNING] Server response: OK"},
        PortalAnswer{"ok_false_without_error", "no-error", "{\"ok\":false",
                     "[WARNING] Server response: {\"ok\":false}"},
        PortalAnswer{"ok_as_text", "ok-text",
                     "{\"error\":\"quota exceeded, batch rejected\",\"ok\":\"false\"}",
                     "[WARNING] Server response: {\"ok\":\"false\""},
        PortalAnswer{"nested_70000_deep", "deep",
                     "{\"error\":\"Bad JSON: nested deeper than 64 levels",
                     "[WARNING] Server response: {\"ok\":false,\"error\":[[[["},
        PortalAnswer{"closed_without_answer", "close", "{\"error\":", ""},
        PortalAnswer{"body_cut_off", "truncate", "{\"error\":", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Root passes every permission check, so a folder made read-only only stops an agent that runs
// as another user: as root the test drops to "nobody" with setpriv, after handing it the data
// folder (config.ini, the log) and making the folder read-only. Appending to the existing log
// still works; creating the temporary file of the atomic save does not.
TEST_F(FaultInjection, DataFolderReadOnlyAtTheWatermarkSave) {
  constexpr uid_t kNobody = 65534;
  std::vector<std::string> command = {"--once"};
  std::filesystem::path program = test::built_program("orvane-agent");
  const bool root = geteuid() == 0;
  if (root) {
    if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv as root";
    command = {"--reuid=65534", "--regid=65534", "--clear-groups", program.string(), "--once"};
    program = "/usr/bin/setpriv";
  }
  const std::string config_before = sims.config_text();
  { std::ofstream touch(sims.log_file(), std::ios::app); }
  if (root) {
    chmod(sims.appdata().parent_path().c_str(), 0711);
    chmod(sims.appdata().c_str(), 0711);
    for (const auto& path : {sims.app_dir(), sims.config_file(), sims.log_file()})
      ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
  }
  ASSERT_EQ(chmod(sims.app_dir().c_str(), 0500), 0);

  const test::RunResult result =
      test::run_program(program, command, {"APPDATA=" + sims.appdata().string()}, 120);
  ASSERT_EQ(chmod(sims.app_dir().c_str(), 0700), 0);
  EXPECT_EQ(result.exit_code, exit_status::sync_failed) << result.err;
  const std::string log = sims.log_text();
  EXPECT_THAT(log, HasSubstr("[11 \"Acme Traders\"] Vouchers batch 3/3 (50): {"));
  EXPECT_THAT(log, HasSubstr("[ERROR] [11 \"Acme Traders\"] Headless sync error: "));
  EXPECT_EQ(sims.config_text(), config_before);
  expect_watermark_backed_by_portal();
  expect_clean_run_delivers_everything();
}

TEST_F(FaultInjection, TwoRunsStartedTogetherSyncOnce) {
  // Both runs as they are: the one that skips must stay skipped and in the log.
  auto first = std::async(std::launch::async, [&] { return sims.run_agent_once(false); });
  auto second = std::async(std::launch::async, [&] { return sims.run_agent_once(false); });
  std::vector<int> statuses = {first.get().exit_code, second.get().exit_code};
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<int>{exit_status::synced, exit_status::run_in_progress}));
  const std::string log = sims.log_text();
  const auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("=== Headless sync started (1 company) ==="), 1u) << log;
  EXPECT_EQ(count("=== Headless sync complete ==="), 1u) << log;
  EXPECT_EQ(count(std::string("[INFO] ") + kSkipLine), 1u) << log;
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 450);
  EXPECT_EQ(std::to_string(stored_watermark(sims)), sims.tally_max_alterid(kAcme));
  expect_watermark_backed_by_portal();
}

}  // namespace
}  // namespace orvane
