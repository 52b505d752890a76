// The headless run in-process (without the pauses) against tally-sim and portal-sim.
#include "sync/headless_run.h"

#include "app/platform/platform_files.h"
#include "support/sync_sims_test.h"
#include "sync/support/headless_in_process.h"
#include "sync/watermark_key.h"

namespace orvane {
namespace {

class HeadlessRun : public ::testing::Test {
 protected:
  explicit HeadlessRun(std::vector<std::string> tally_args = {"--companies", "2", "--vouchers",
                                                              "450"})
      : sims(std::move(tally_args)) {}

  // Runs once and returns the log lines this run added; its exit status goes to `status`.
  std::string run() {
    test::InProcessRun run = test::run_headless_in_process(sims);
    status = run.status;
    return std::move(run.log);
  }
  std::string stored(const std::string& name) {
    return test::stored_agent_value(sims, watermark_key(name));
  }

  SyncSims sims;
  int status = -1;
};

TEST_F(HeadlessRun, FailedMiddleBatchKeepsTheWatermarkAndTheNextRunResends) {
  sims.add_company("Acme Traders", 21);
  sims.write_config({{"voucher_batch_size", "200"}});
  // Ingests: ledgers, stock, batch 1, batch 2 (fails), batch 3.
  sims.portal_fault({{"fault", "status"}, {"target", "ingest"}, {"nth", "4"}});
  std::string log = run();
  EXPECT_THAT(log, HasSubstr("[INFO] === Headless sync started (1 company) ==="));
  EXPECT_THAT(log, HasSubstr("[INFO] [21 \"Acme Traders\"] Ledgers: {"));
  EXPECT_THAT(log, HasSubstr("[INFO] [21 \"Acme Traders\"] Stock: {"));
  EXPECT_THAT(log, HasSubstr("[INFO] [21 \"Acme Traders\"] First sync — fetching complete voucher "
                             "history (may take a few minutes)..."));
  EXPECT_THAT(log, HasSubstr("[INFO] [21 \"Acme Traders\"] Found 450 voucher(s) spanning "));
  EXPECT_THAT(log, HasSubstr("[INFO] [21 \"Acme Traders\"] Vouchers batch 2/3 (200): {\"error\":"));
  EXPECT_THAT(log, HasSubstr("[INFO] [21 \"Acme Traders\"] Vouchers batch 3/3 (50): {"));
  EXPECT_THAT(log, HasSubstr("[INFO] === Headless sync complete ==="));
  EXPECT_EQ(stored("Acme Traders"), "(none)");
  EXPECT_EQ(sims.portal_company("Acme Traders")["vouchers"], 250);
  EXPECT_EQ(status, exit_status::sync_failed);

  sims.portal_fault({{"clear", "1"}});
  log = run();
  EXPECT_THAT(log, HasSubstr("First sync"));
  EXPECT_THAT(log, Not(HasSubstr("\"ok\":false")));
  EXPECT_EQ(stored("Acme Traders"), sims.tally_max_alterid("Acme Traders"));
  EXPECT_EQ(sims.portal_company("Acme Traders")["vouchers"], 450);
  EXPECT_EQ(status, exit_status::synced);
}

// A setting read as the user probably did not mean keeps its reading, and the run says so once.
TEST_F(HeadlessRun, OddSettingIsWarnedOnceAndKeepsItsReading) {
  sims.add_company("Acme Traders", 21);
  sims.write_config({{"encrypt", "yes"}, {"interval_min", "0"}});
  const std::string log = run();
  const std::string warning =
      "[WARNING] encrypt = \"yes\" is read as off; write true to encrypt uploads";
  ASSERT_THAT(log, HasSubstr(warning));
  EXPECT_EQ(log.find(warning), log.rfind(warning));
  EXPECT_THAT(log, HasSubstr("[WARNING] interval_min = \"0\" is read as 1 minute"));
  EXPECT_EQ(status, exit_status::synced);
  EXPECT_EQ(sims.portal_company("Acme Traders")["vouchers"], 450);
}

// An answer that runs on (a debug dump of 200,000 characters) costs the log one short line per
// upload, which says how much was left out.
TEST_F(HeadlessRun, ALongPortalAnswerIsQuotedCutWithTheRestCounted) {
  sims.add_company("Acme Traders", 22);
  sims.write_config({{"voucher_batch_size", "200"}});
  sims.portal_fault({{"fault", "status"},
                     {"status", "200"},
                     {"target", "ingest"},
                     {"every", "1"},
                     {"error", std::string(200'000, 'd')}});
  const std::string log = run();
  // {"error":"dd…d","ok":false} is 200,023 characters; its first 2,000 are quoted.
  const std::string quoted =
      "{\"error\":\"" + std::string(1990, 'd') + "… (198,023 more characters)";
  EXPECT_THAT(log, HasSubstr("[INFO] [22 \"Acme Traders\"] Ledgers: " + quoted +
                             std::string(platform_eol())));
  EXPECT_THAT(log, HasSubstr("[INFO] [22 \"Acme Traders\"] Vouchers batch 3/3 (50): " + quoted));
  EXPECT_LT(log.size(), 40'000u);
  EXPECT_EQ(status, exit_status::sync_failed);
}

TEST_F(HeadlessRun, LettersInAWatermarkFailThatCompanyOnly) {
  sims.add_company("Acme Traders", 31);
  sims.add_company("Sharma & Sons <Retail>", 32);
  sims.write_config({{watermark_key("Acme Traders"), "twelve"}});
  const std::string log = run();
  EXPECT_THAT(log, HasSubstr("=== Headless sync started (2 companies) ==="));
  EXPECT_THAT(log, HasSubstr("[ERROR] [31 \"Acme Traders\"] Headless sync error: "));
  EXPECT_EQ(sims.portal_company("Acme Traders")["bundles"], 2);  // ledgers and stock
  EXPECT_EQ(sims.portal_company("Acme Traders")["vouchers"], 0);
  EXPECT_EQ(stored("Acme Traders"), "twelve");
  EXPECT_EQ(sims.portal_company("Sharma & Sons <Retail>")["vouchers"], 450);
  EXPECT_EQ(stored("Sharma & Sons <Retail>"), sims.tally_max_alterid("Sharma & Sons <Retail>"));
  EXPECT_THAT(log, HasSubstr("=== Headless sync complete ==="));
}

// Names that differ only in letter case share one key, but a watermark belongs to the portal
// company it was earned for: the other company does not start from it (it would skip every
// voucher the first one received), nor take the key over (the two would take each other's
// state in turn): it fails with an ERROR naming the clash.
TEST_F(HeadlessRun, NamesDifferingOnlyInCaseDoNotShareAWatermark) {
  sims.add_company("Acme Traders", 41);
  sims.add_company("ACME TRADERS", 42);  // not open in Tally: its replies are empty
  sims.write_config();
  const std::string log = run();
  const std::string max = sims.tally_max_alterid("Acme Traders");
  EXPECT_THAT(log, HasSubstr("[41 \"Acme Traders\"] Found 450 voucher(s)"));
  EXPECT_THAT(log, HasSubstr("[ERROR] [42 \"ACME TRADERS\"] Headless sync error: the portal's "
                             "companies \"ACME TRADERS\" (company_id 42) and \"Acme Traders\" "
                             "(company_id 41) have names that differ only in letter case"));
  EXPECT_THAT(log, Not(HasSubstr("No new or edited vouchers since AlterID " + max)));
  EXPECT_EQ(sims.portal_company("ACME TRADERS")["vouchers"], 0);
}

// The portal knows a company by the name Tally's company list wrote, references included.
TEST_F(HeadlessRun, CompanyNamedAsTallyListsItIsFound) {
  const std::string listed = "Sharma &amp; Sons &lt;Retail&gt;";
  sims.add_company(listed, 45);
  sims.write_config();
  const std::string log = run();
  EXPECT_THAT(log, HasSubstr("[45 \"" + listed + "\"] Found 450 voucher(s)"));
  EXPECT_EQ(stored(listed), sims.tally_max_alterid("Sharma & Sons <Retail>"));
}

TEST_F(HeadlessRun, SeedsFromThePortalWhenTheLocalWatermarkIsGone) {
  sims.add_company("Acme Traders", 51);
  sims.write_config();
  run();
  const std::string max = sims.tally_max_alterid("Acme Traders");
  sims.write_config();  // config.ini lost its watermark
  const std::string log = run();
  EXPECT_THAT(
      log, HasSubstr("[INFO] [51 \"Acme Traders\"] Resuming from portal AlterID watermark " + max +
                     " (local was 0)"));
  EXPECT_THAT(log, HasSubstr("No new or edited vouchers since AlterID " + max));
  EXPECT_EQ(stored("Acme Traders"), max);
}

TEST_F(HeadlessRun, PendingSetupWithoutFallbackIsNotConfigured) {
  sims.pending_setup(true, "https://portal.example/setup");
  sims.write_config();
  const std::string log = run();
  EXPECT_THAT(log, HasSubstr("[WARNING] No companies activated yet — visit "
                             "https://portal.example/setup to select companies."));
  EXPECT_THAT(log, HasSubstr("[ERROR] Agent not configured — set master_key/master_secret (and "
                             "server_url) in config.ini."));
  EXPECT_THAT(log, Not(HasSubstr("Headless sync started")));
  EXPECT_EQ(status, exit_status::not_configured);
}

TEST_F(HeadlessRun, ListFailureFallsBackToTheSingleAccount) {
  sims.add_company("Acme Traders", 61);
  sims.portal_fault(
      {{"fault", "status"}, {"target", "companies"}, {"nth", "2"}, {"status", "500"}});
  sims.write_config({{"user_id", "61"},
                     {"api_key", test::sim_api_key(61)},
                     {"secret_key", test::sim_secret_key(61)}});
  const std::string log = run();
  EXPECT_THAT(log, HasSubstr("[ERROR] Could not load company list: HTTP 500"));
  EXPECT_THAT(log, HasSubstr("=== Headless sync started (1 company) ==="));
  EXPECT_THAT(log, HasSubstr("[INFO] [61] Found "));
  const Config cfg = load_cfg(sims.config_file());
  EXPECT_EQ(cfg.get("agent", "last_voucher_alterid"), sims.tally_max_alterid("Acme Traders"));
  EXPECT_EQ(status, exit_status::sync_failed);  // the registry's companies were not synced
}

TEST_F(HeadlessRun, TallyDownFallsBackOrIsNotConfigured) {
  sims.add_company("Acme Traders", 71);
  const std::string dead = "http://127.0.0.1:" + std::to_string(test::free_loopback_port());
  sims.write_config({{"tally_host", dead}});
  std::string log = run();
  EXPECT_THAT(log, HasSubstr("[ERROR] Company discovery failed: "));
  // The configuration is complete: the run says why it synced nothing, not that it lacks one.
  EXPECT_THAT(log, HasSubstr("[ERROR] No company synced: the list of companies to sync could not "
                             "be loaded (see the line above); the next run tries again."));
  EXPECT_THAT(log, Not(HasSubstr("Agent not configured")));
  EXPECT_EQ(status, exit_status::sync_failed);

  sims.write_config({{"tally_host", dead},
                     {"user_id", "71"},
                     {"api_key", test::sim_api_key(71)},
                     {"secret_key", test::sim_secret_key(71)}});
  log = run();
  EXPECT_THAT(log, HasSubstr("[ERROR] Company discovery failed: "));
  EXPECT_THAT(log, HasSubstr("=== Headless sync started (1 company) ==="));
  EXPECT_THAT(log, HasSubstr("[ERROR] [71] Headless sync error: "));
  EXPECT_THAT(log, HasSubstr("=== Headless sync complete ==="));
  EXPECT_EQ(status, exit_status::sync_failed);
}

}  // namespace
}  // namespace orvane
