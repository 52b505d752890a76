// What the real `orvane-agent --once` tells the task scheduler: its exit status and the levels of
// its log lines, against tally-sim and portal-sim. Serial: the headless run binds the guard port.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <functional>
#include <thread>

#include "support/file_io.h"
#include "support/sync_sims_test.h"

namespace orvane {
namespace {

constexpr const char* kAcmeLine = "[11 \"Acme Traders\"] ";
constexpr const char* kNoCompanyListed =
    "[ERROR] No company synced: the list of companies to sync could not be loaded";

std::string dead_tally() {
  return "http://127.0.0.1:" + std::to_string(test::free_loopback_port());
}

struct OutcomeCase {
  const char* name;
  std::function<void(SyncSims&)> arrange;
  int status;
  std::vector<std::string> logged;      // lines (or parts of them) the run must write
  std::vector<std::string> not_logged;  // and must not
};

void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.name;
}

class HeadlessOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(HeadlessOutcome, ExitStatusAndLogLevelsTellWhatHappened) {
  SyncSims sims({"--companies", "1", "--vouchers", "20"});
  sims.add_company(kAcme, 11);
  sims.write_config();
  GetParam().arrange(sims);
  const test::RunResult result = sims.run_agent_once();
  EXPECT_EQ(result.exit_code, GetParam().status) << result.err;
  const std::string log = sims.log_text();
  for (const std::string& line : GetParam().logged) EXPECT_THAT(log, HasSubstr(line));
  for (const std::string& line : GetParam().not_logged) EXPECT_THAT(log, Not(HasSubstr(line)));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, HeadlessOutcome,
    ::testing::Values(
        OutcomeCase{"clean",
                    [](SyncSims&) {},
                    exit_status::synced,
                    {"[INFO] === Headless sync complete ==="},
                    {"[WARNING]", "[ERROR]"}},
        OutcomeCase{
            "every_upload_answered_ok_false",
            [](SyncSims& sims) {
              sims.portal_fault({{"fault", "no-error"}, {"target", "ingest"}, {"every", "1"}});
            },
            exit_status::sync_failed,
            {"[WARNING] Server response: {\"ok\":false}",
             std::string("[ERROR] ") + kAcmeLine +
                 "Headless sync error: 3 of 3 uploads not accepted by the portal",
             "[INFO] === Headless sync complete ==="},
            {}},
        // Only the ledgers were refused: the run still was not clean.
        OutcomeCase{"ledgers_rejected",
                    [](SyncSims& sims) {
                      sims.portal_fault({{"fault", "ok-text"}, {"target", "ingest"}, {"nth", "1"}});
                    },
                    exit_status::sync_failed,
                    {std::string("[INFO] ") + kAcmeLine +
                         "Ledgers: {\"error\":\"quota exceeded, batch rejected\",\"ok\":\"false\"}",
                     "[WARNING] Server response: {\"ok\":\"false\"",
                     std::string("[ERROR] ") + kAcmeLine +
                         "Headless sync error: 1 of 3 uploads not accepted by the portal"},
                    {}},
        // A whole reply as long as a real list, without one ledger in it, was not the list.
        OutcomeCase{
            "long_ledger_reply_without_ledgers",
            [](SyncSims& sims) {
              sims.tally_control("body", {{"value", "long-envelope"}, {"target", "ledgers"}});
            },
            exit_status::sync_failed,
            {std::string("[ERROR] ") + kAcmeLine + "Ledgers: Tally's reply holds no record in its ",
             std::string("[INFO] ") + kAcmeLine + "Stock: {",
             "[INFO] === Headless sync complete ==="},
            {"Ledgers: {"}},
        // Tally's answer for an empty list: nothing to send, nothing wrong.
        OutcomeCase{
            "empty_ledger_list",
            [](SyncSims& sims) {
              sims.tally_control("body", {{"value", "empty-envelope"}, {"target", "ledgers"}});
            },
            exit_status::synced,
            {"[INFO] === Headless sync complete ==="},
            {"Ledgers: {", "[ERROR]"}},
        OutcomeCase{"tally_down",
                    [](SyncSims& sims) {
                      sims.write_config({{"tally_host", dead_tally()}});
                    },
                    exit_status::sync_failed,
                    {"[ERROR] Company discovery failed: ", kNoCompanyListed},
                    {"Headless sync started", "Agent not configured"}},
        // A registry reply nested 70,000 levels deep ended the process before any company.
        OutcomeCase{"registry_reply_nested_too_deep",
                    [](SyncSims& sims) {
                      sims.portal_fault({{"fault", "deep"}, {"target", "companies"}, {"nth", "2"}});
                    },
                    exit_status::sync_failed,
                    {"[ERROR] Could not load company list: Bad JSON: nested deeper than 64 levels",
                     kNoCompanyListed},
                    {"Headless sync started", "Agent not configured"}},
        // The single account is synced, but the companies of the registry were not.
        OutcomeCase{
            "registry_list_failed_single_account_synced",
            [](SyncSims& sims) {
              sims.write_config({{"user_id", "11"},
                                 {"api_key", test::sim_api_key(11)},
                                 {"secret_key", test::sim_secret_key(11)}});
              sims.portal_fault({{"fault", "status"}, {"target", "companies"}, {"nth", "2"}});
            },
            exit_status::sync_failed,
            {"[ERROR] Could not load company list: HTTP 500",
             "[INFO] === Headless sync complete ==="},
            {"Headless sync error"}},
        OutcomeCase{"not_configured",
                    [](SyncSims& sims) { std::filesystem::remove(sims.config_file()); },
                    exit_status::not_configured,
                    {"[ERROR] Agent not configured — set master_key/master_secret (and "
                     "server_url) in config.ini."},
                    {}},
        OutcomeCase{"config_is_a_folder",
                    [](SyncSims& sims) {
                      std::filesystem::remove(sims.config_file());
                      std::filesystem::create_directory(sims.config_file());
                    },
                    exit_status::not_configured,
                    {"[ERROR] config.ini: cannot be read: "},
                    {"Agent not configured"}}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32  // file modes and setpriv
// Root reads every file, so as root the agent runs as "nobody", which owns the data folder and
// the log but is refused config.ini.
TEST(HeadlessOutcomeUnreadableConfig, EndsAsNotConfiguredAndSaysWhy) {
  constexpr uid_t kNobody = 65534;
  SyncSims sims({"--companies", "1", "--vouchers", "20"});
  sims.add_company(kAcme, 11);
  sims.write_config();
  std::vector<std::string> command = {"--once"};
  std::filesystem::path program = test::built_program("orvane-agent");
  if (geteuid() == 0) {
    if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv as root";
    command = {"--reuid=65534", "--regid=65534", "--clear-groups", program.string(), "--once"};
    program = "/usr/bin/setpriv";
    test::write_file(sims.log_file(), "");
    chmod(sims.appdata().parent_path().c_str(), 0711);
    chmod(sims.appdata().c_str(), 0711);
    for (const auto& path : {sims.app_dir(), sims.log_file()})
      ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
  }
  ASSERT_EQ(chmod(sims.config_file().c_str(), 0), 0);
  // The guard port is machine-wide: a run skipped for a test of another build is made again.
  test::RunResult result;
  for (int attempt = 0; attempt < 30; ++attempt) {
    result = test::run_program(program, command, {"APPDATA=" + sims.appdata().string()}, 120);
    if (result.exit_code != exit_status::run_in_progress) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  chmod(sims.config_file().c_str(), 0600);
  EXPECT_EQ(result.exit_code, exit_status::not_configured) << result.err;
  EXPECT_THAT(result.err, HasSubstr("config.ini: cannot be read: "));
  EXPECT_THAT(sims.log_text(), HasSubstr("[ERROR] config.ini: cannot be read: "));
  EXPECT_EQ(sims.portal_company(kAcme)["bundles"], 0);
}
#endif

}  // namespace
}  // namespace orvane
