// The real `orvane-agent --once` against tally-sim and portal-sim. Serial: the headless run
// binds the fixed guard port.
#include "app/configuration/config.h"
#include "support/file_io.h"
#include "support/sync_sims_test.h"
#include "sync/watermark_key.h"

namespace orvane {
namespace {

std::string stored(const SyncSims& sims, const std::string& name) {
  return load_cfg(sims.config_file()).get("agent", watermark_key(name), "(none)");
}

TEST(AgentOnce, FullThenIncremental) {
  SyncSims sims({"--companies", "2", "--vouchers", "1200"});
  sims.add_company(kAcme, 101);
  sims.add_company(kSharma, 102);
  sims.write_config();

  test::RunResult first = sims.run_agent_once();
  ASSERT_EQ(first.exit_code, 0) << first.err;
  std::string log = sims.log_text();
  EXPECT_THAT(log, HasSubstr("=== Headless sync started (2 companies) ==="));
  EXPECT_THAT(log, HasSubstr("[101 \"Acme Traders\"] Vouchers batch 3/3 (200): {"));
  for (const char* name : {kAcme, kSharma}) {
    EXPECT_EQ(stored(sims, name), sims.tally_max_alterid(name)) << name;
    const auto company = sims.portal_company(name);
    EXPECT_EQ(company["vouchers"], 1200) << name;
    EXPECT_EQ(company["highest_alterid"], sims.tally_max_alterid(name)) << name;
  }

  sims.tally_control("edit", {{"company", kAcme}, {"count", "5"}});
  sims.tally_control("add", {{"company", kSharma}, {"count", "2"}});
  const std::size_t before = log.size();
  test::RunResult second = sims.run_agent_once();
  ASSERT_EQ(second.exit_code, 0) << second.err;
  log = sims.log_text().substr(before);
  EXPECT_THAT(log, HasSubstr("[101 \"Acme Traders\"] 5 new/edited voucher(s) found"));
  EXPECT_THAT(log, HasSubstr("[101 \"Acme Traders\"] Vouchers batch 1/1 (5): {"));
  EXPECT_THAT(log, HasSubstr("[102 \"Sharma & Sons <Retail>\"] 2 new/edited voucher(s) found"));
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 1200);
  EXPECT_EQ(sims.portal_company(kSharma)["vouchers"], 1202);
  for (const char* name : {kAcme, kSharma})
    EXPECT_EQ(stored(sims, name), sims.tally_max_alterid(name)) << name;
}

// The key of such a name is escaped; the watermark must read back and config.ini stay valid.
TEST(AgentOnce, NameWithEqualsAndSemicolonKeepsItsWatermark) {
  const std::string name = "Sharma = Sons; Pune #2";
  SyncSims sims({"--companies", "1", "--vouchers", "10"});
  sims.add_company(name, 201);
  sims.write_config(
      {{watermark_key(name), "5"}, {company_state_key(WATERMARK_COMPANY_KEY_BASE, name), "201"}});
  const std::string written = sims.config_text();

  test::RunResult run = sims.run_agent_once();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(sims.log_text(),
              HasSubstr("[201 \"" + name + "\"] No new or edited vouchers since AlterID 5"));
  EXPECT_EQ(stored(sims, name), "5");
  // Nothing changed, so nothing was written.
  EXPECT_EQ(sims.config_text(), written);
  run = sims.run_agent_once();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(stored(sims, name), "5");
}

// Windows Notepad saves config.ini with a byte-order mark; the agent reads it as it is.
TEST(AgentOnce, ConfigSavedWithAByteOrderMarkRuns) {
  SyncSims sims({"--companies", "1", "--vouchers", "10"});
  sims.add_company(kAcme, 11);
  sims.write_config();
  test::write_file(sims.config_file(), "\xEF\xBB\xBF" + sims.config_text());
  const test::RunResult run = sims.run_agent_once();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(stored(sims, kAcme), sims.tally_max_alterid(kAcme));
}

// Tally lists "&" as "&amp;": such a name keeps the plain key that stored files use, and a
// watermark stored there by an earlier agent is honoured (no full export over it).
TEST(AgentOnce, ANameListedWithACharacterReferenceKeepsItsPlainKey) {
  const std::string listed = "Sharma &amp; Sons &lt;Retail&gt;";
  SyncSims sims({"--companies", "2", "--vouchers", "30"});
  sims.add_company(listed, 102);
  const std::string highest = sims.tally_max_alterid(kSharma);
  sims.write_config(
      {{"last_voucher_alterid__" + listed, highest}, {"voucher_company_id__" + listed, "102"}});

  const test::RunResult run = sims.run_agent_once();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(sims.log_text(), HasSubstr("[102 \"" + listed +
                                         "\"] No new or edited vouchers since AlterID " + highest));
  EXPECT_EQ(watermark_key(listed), "last_voucher_alterid__" + listed);
  EXPECT_EQ(stored(sims, listed), highest);
}

}  // namespace
}  // namespace orvane
