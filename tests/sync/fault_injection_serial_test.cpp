// Faults injected while the real `orvane-agent --once` syncs from tally-sim to portal-sim. After
// every fault: each Tally voucher at or below the stored watermark is on the portal as Tally has
// it, and the watermark is not above the portal's highest ALTERID. After a clean follow-up run
// the portal holds every voucher. Serial: the headless run binds the fixed guard port.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <thread>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/text_utils.h"
#include "portal/portal_registry.h"
#include "support/sync_sims_test.h"
#include "sync/company_sync.h"
#include "sync/support/no_phase_pauses.h"
#include "sync/support/sync_fault_fixture.h"
#include "sync/watermark_key.h"
#include "sync/watermark_seeding.h"
#include "sync/watermarks.h"
#include "tally/reply_scanner.h"
#include "tally/reply_spool.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

using test::kAcmeId;
using test::kSkipLine;
using test::number_of;
using test::resend_hold;
using test::stored_watermark;
using test::tally_vouchers;
using FaultInjection = test::SyncFaultTest;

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
  if (*GetParam().server) {
    EXPECT_THAT(log, HasSubstr(GetParam().server));
  }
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

#ifndef _WIN32  // file modes and users: POSIX only
// Root passes every permission check, so a folder made read-only only stops an agent that runs
// as another user: as root the test drops to "nobody" with setpriv, after handing it the data
// folder (config.ini, the log) and making the folder read-only. Appending to the existing log
// still works; no lock file (of the company sync, of config.ini) nor the temporary file of the
// atomic save can be made, so the resend hold cannot be stored and no voucher may go out.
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
  EXPECT_THAT(log, HasSubstr("[ERROR] [11 \"Acme Traders\"] Headless sync error: Cannot lock "));
  EXPECT_THAT(log, Not(HasSubstr("Vouchers batch")));
  EXPECT_EQ(sims.config_text(), config_before);
  expect_watermark_backed_by_portal();
  expect_clean_run_delivers_everything();
}

#endif

// A closed company answers the voucher export with nothing, just like one without vouchers.
// Sent as the whole history, that nothing would clear the portal's vouchers and the hold, and
// once the company was open again seeding from the portal's highest ALTERID would skip them all.
TEST_F(FaultInjection, ClosedCompanyAfterAFailedFullExportKeepsThePortalsVouchers) {
  sims.tally_control("add", {{"company", kAcme}, {"count", "5"}});  // 455: 200, 200 and 55
  sims.portal_fault({{"fault", "status"}, {"target", "ingest"}, {"nth", "4"}});
  run(exit_status::sync_failed);
  const auto partial = sims.portal_vouchers(kAcme);
  ASSERT_EQ(partial.size(), 255u);
  ASSERT_EQ(resend_hold(sims), "0");

  sims.portal_fault({{"clear", "1"}});
  sims.tally_control("close", {{"company", kAcme}});
  const long long bundles = sims.portal_company(kAcme)["bundles"];
  const std::size_t before = log_size();
  EXPECT_EQ(sims.run_agent_once().exit_code, exit_status::sync_failed);
  const std::string log = sims.log_text().substr(before);
  EXPECT_THAT(log, HasSubstr("[WARNING] [11 \"Acme Traders\"] No vouchers from Tally and "
                             "Tally does not list the company as open"));
  EXPECT_THAT(log, HasSubstr("[ERROR] [11 \"Acme Traders\"] Headless sync error: "));
  EXPECT_EQ(sims.portal_company(kAcme)["bundles"], bundles) << "something was uploaded";
  EXPECT_EQ(sims.portal_vouchers(kAcme), partial);
  EXPECT_EQ(resend_hold(sims), "0");
  EXPECT_EQ(stored_watermark(sims), 0u);

  sims.tally_control("open", {{"company", kAcme}});
  expect_clean_run_delivers_everything();
  EXPECT_EQ(sims.portal_vouchers(kAcme).size(), 455u);
  EXPECT_EQ(resend_hold(sims), "(none)");
}

// Tally answers a report it cannot build with a LINEERROR and nothing else. That is no empty
// history: sent as one it would clear the portal's vouchers and empty the resend hold.
TEST_F(FaultInjection, AnErrorInPlaceOfTheVoucherHistorySendsNothing) {
  sims.portal_fault({{"fault", "status"}, {"target", "ingest"}, {"nth", "4"}});
  run(exit_status::sync_failed);
  const auto partial = sims.portal_vouchers(kAcme);
  ASSERT_EQ(resend_hold(sims), "0");

  sims.portal_fault({{"clear", "1"}});
  sims.tally_control("voucher-error", {{"value", "Memory Access Violation"}});
  const std::string log = run(exit_status::sync_failed);
  EXPECT_THAT(log, HasSubstr("[ERROR] [11 \"Acme Traders\"] Headless sync error: Tally's voucher "
                             "reply cannot be used: Tally reported an error: Memory Access "
                             "Violation; nothing sent"));
  EXPECT_EQ(sims.portal_vouchers(kAcme), partial);
  EXPECT_EQ(resend_hold(sims), "0");
  EXPECT_EQ(stored_watermark(sims), 0u);
  expect_clean_run_delivers_everything();
}

struct OddVoucherText {
  const char* name;
  const char* action;  // tally-sim's control action
  const char* value;
};

void PrintTo(const OddVoucherText& text, std::ostream* out) {
  *out << text.name;
}

class OddVoucherTexts : public FaultInjection,
                        public ::testing::WithParamInterface<OddVoucherText> {};

// An ALTERID outside the voucher blocks the portal stored must never become the watermark:
// not a stray one between blocks, not the one of a last voucher that no "</VOUCHER>" closes
// (the portal stores no block for it). The fault stays while vouchers are edited, then a clean
// run must still find everything.
TEST_P(OddVoucherTexts, WatermarkIsTheHighestAlterIdThePortalStored) {
  sims.tally_control(GetParam().action, {{"value", GetParam().value}});
  run();
  const auto stored = sims.portal_vouchers(kAcme);
  unsigned long long highest = 0;
  for (const auto& [guid, alterid] : stored) highest = std::max(highest, number_of(alterid));
  EXPECT_GT(highest, 0u);
  EXPECT_EQ(stored_watermark(sims), highest);
  expect_watermark_backed_by_portal();

  sims.tally_control("edit", {{"company", kAcme}, {"count", "5"}});
  run();
  expect_watermark_backed_by_portal();
  expect_clean_run_delivers_everything();
}

INSTANTIATE_TEST_SUITE_P(Texts, OddVoucherTexts,
                         ::testing::Values(OddVoucherText{"stray_alterid_between_blocks",
                                                          "stray-alterid", "99999"},
                                           OddVoucherText{"last_voucher_closed_with_a_blank",
                                                          "last-closer", "</VOUCHER >"},
                                           OddVoucherText{"last_voucher_closed_in_lower_case",
                                                          "last-closer", "</voucher>"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultInjection, TwoRunsStartedTogetherSyncOnce) {
  // One data folder: one run syncs, the other skips and says so in the log.
  auto first = std::async(std::launch::async, [&] { return sims.run_agent_once(); });
  auto second = std::async(std::launch::async, [&] { return sims.run_agent_once(); });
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

#ifndef _WIN32  // coreutils timeout sends the kill
// The agent killed at random points, again and again, while Tally keeps changing: whatever the
// moment, the watermark never claims a voucher the portal lacks, and one clean run afterwards
// leaves the portal with every voucher. Edited vouchers are spread all over the history, so the
// first batch of a full export already carries ALTERIDs above most of the others.
TEST_F(FaultInjection, KilledAtRandomPointsAgainAndAgainLosesNothing) {
  sims.set_option("voucher_batch_size", "50");
  sims.tally_control("edit", {{"company", kAcme}, {"count", "25"}});
  // Each upload takes a moment, so that kills land between and inside the voucher batches.
  sims.portal_fault(
      {{"fault", "stall"}, {"target", "ingest"}, {"every", "1"}, {"stall_seconds", "0.08"}});
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> kill_after_ms(150, 3600);
  for (int round = 0; round < 14; ++round) {
    if (round % 3 == 2) {
      sims.tally_control("edit", {{"company", kAcme}, {"count", "6"}});
      sims.tally_control("add", {{"company", kAcme}, {"count", "4"}});
    }
    const double seconds = kill_after_ms(random) / 1000.0;
    test::run_program("/usr/bin/timeout",
                      {"-s", "KILL", std::to_string(seconds),
                       test::built_program("orvane-agent").string(), "--once"},
                      {"APPDATA=" + sims.appdata().string()}, 60);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(seconds) +
                 " s");
    expect_watermark_backed_by_portal();
    if (HasFatalFailure()) return;
  }
  expect_clean_run_delivers_everything();
}
#endif

// The desktop read config.ini when it started; a scheduled run then changes the file under it.
// The desktop's connect, settings and syncs must build on the file as it is now, also while the
// scheduled run syncs the same company.
TEST_F(FaultInjection, DesktopAndScheduledRunShareConfigIni) {
  SharedConfig desktop(load_cfg(sims.config_file()), sims.config_file());
  ActivityLog quiet;
  std::vector<std::string> desktop_log;
  const TaggedLog log_append = [&](std::string_view msg, std::string_view tag) {
    desktop_log.push_back(std::string(tag) + "|" + std::string(msg));
  };
  // A company sync as the desktop runs it: its own copy of config.ini, the desktop's policy.
  const auto sync_as_desktop = [&](const AssignedCompany& record) {
    CompanySyncContext context;
    context.cfg = &desktop;
    context.policy = DESKTOP_RUN;
    context.activity_log = &quiet;
    const CompanySyncJob job{{record.company_id, record.api_key, record.secret_key},
                             record.name,
                             read_agent_settings(desktop),
                             record.last_voucher_alterid,
                             {}};
    return sync_company(context, job, [&](const CompanySyncEvent& event) {
      if (const auto* note = std::get_if<sync_event::Note>(&event))
        log_append(note->text, note->tag);
    });
  };
  const test::NoPhasePauses no_pauses;
  const auto connect = [&] {
    const PortalReply listed =
        list_assigned_companies(sims.server_url(), test::SIM_MASTER_KEY, test::SIM_MASTER_SECRET);
    std::vector<AssignedCompany> active;
    for (const nlohmann::json& record : listed.list("active"))
      active.push_back(AssignedCompany::from_json(record));
    sync_watermarks_from_server(active, desktop, log_append);
    return active;
  };
  const auto hold = [&] {
    return load_cfg(sims.config_file()).get("agent", resend_hold_key(kAcme), "(none)");
  };

  // A scheduled run fails its second voucher batch: part of the history is on the portal, and
  // the portal's highest ALTERID is past what it holds completely.
  sims.tally_control("edit", {{"company", kAcme}, {"count", "25"}});
  sims.portal_fault({{"fault", "status"}, {"target", "ingest"}, {"nth", "4"}});
  EXPECT_EQ(sims.run_agent_once().exit_code, exit_status::sync_failed);
  sims.portal_fault({{"clear", "1"}});
  ASSERT_EQ(hold(), "0");
  ASSERT_LT(sims.portal_company(kAcme)["vouchers"].get<int>(), 450);

  // The desktop connects: seeding must not jump over the hold, nor its save erase it.
  const std::vector<AssignedCompany> active = connect();
  EXPECT_EQ(hold(), "0");
  EXPECT_EQ(stored_watermark(sims), 0u);
  expect_watermark_backed_by_portal();

  // A setting saved in the desktop keeps the scheduled run's state too.
  desktop.update([](Config& c) { c.set("agent", "interval_min", "10"); });
  EXPECT_EQ(hold(), "0");

  // The desktop's sync starts from the hold and delivers everything.
  ASSERT_EQ(active.size(), 1u);
  sync_as_desktop(active[0]);
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 450);
  EXPECT_EQ(std::to_string(stored_watermark(sims)), sims.tally_max_alterid(kAcme));
  EXPECT_EQ(hold(), "(none)");

  // Both sync the same company at once after edits in Tally; then the desktop connects again.
  sims.tally_control("edit", {{"company", kAcme}, {"count", "10"}});
  sims.tally_control("add", {{"company", kAcme}, {"count", "5"}});
  auto scheduled = std::async(std::launch::async, [&] { return sims.run_agent_once(); });
  sync_as_desktop(active[0]);
  EXPECT_EQ(scheduled.get().exit_code, exit_status::synced);
  connect();
  expect_watermark_backed_by_portal();
  EXPECT_EQ(load_cfg(sims.config_file()).get("agent", "interval_min"), "10");
  expect_clean_run_delivers_everything();
}

}  // namespace
}  // namespace orvane
