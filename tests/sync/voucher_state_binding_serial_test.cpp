// A company's voucher state in config.ini (watermark, resend hold) belongs to one portal company
// under one name as Tally and the portal give it. Names with blanks and markup, a portal company
// renumbered or renamed while a hold is pending, two portal companies whose names differ only in
// letter case, and a config.ini written before the company_id was recorded must each leave every
// voucher to be delivered: the real `orvane-agent --once` against tally-sim and portal-sim.
// Serial: the headless run binds the fixed guard port.
#include <string>

#include "app/configuration/config.h"
#include "support/sync_sims_test.h"
#include "sync/support/sync_fault_fixture.h"
#include "sync/watermark_key.h"

namespace orvane {
namespace {

using test::kAcmeId;
using test::resend_hold;
using test::stored_watermark;

class VoucherStateBinding : public test::SyncFaultTest {
 protected:
  VoucherStateBinding() = default;
  explicit VoucherStateBinding(std::vector<std::string> tally_args)
      : SyncFaultTest(std::move(tally_args)) {}

  // The hold is pending, and the portal's highest ALTERID (from batch 2) lies above it.
  void leave_a_hold_pending() {
    fail_an_incremental_export();
    ASSERT_GT(test::number_of(sims.portal_company(kAcme)["highest_alterid"].get<std::string>()),
              test::number_of(resend_hold(sims)));
  }
  void remove_agent_option(const std::string& key) {
    Config cfg = load_cfg(sims.config_file());
    cfg.remove("agent", key);
    save_cfg(cfg, sims.config_file());
  }
};

// Blanks at both ends and inside, markup characters, quotes and non-ASCII, as Tally allows them
// and the portal keeps them: the restore check finds the company and notices the restore.
TEST_F(VoucherStateBinding, ARestoreIsNoticedForANameWithBlanksAndMarkup) {
  const std::string odd = "  Shah \"Bros\" & Co <Pune>   Caf\xC3\xA9  ";
  sims.tally_control("rename", {{"company", kAcme}, {"to", odd}});
  sims.rename_company(kAcme, odd);
  sims.tally_control("backup", {{"company", odd}});
  sims.tally_control("add", {{"company", odd}, {"count", "130"}});
  run();
  const unsigned long long before_restore = stored_watermark(sims, odd);
  ASSERT_EQ(std::to_string(before_restore), sims.tally_max_alterid(odd));
  sims.tally_control("restore", {{"company", odd}});
  sims.tally_control("add", {{"company", odd}, {"count", "40"}});
  sims.tally_control("edit", {{"company", odd}, {"count", "10"}});
  const std::string log = run();
  EXPECT_THAT(log, Not(HasSubstr("Could not ask Tally for its highest voucher AlterID")));
  EXPECT_THAT(log, HasSubstr("[WARNING] [11 \"" + odd + "\"] Tally's highest voucher AlterID is " +
                             sims.tally_max_alterid(odd) + ", below the watermark " +
                             std::to_string(before_restore)));
  expect_clean_run_delivers_everything(odd);
}

// The portal company gets another company_id, its vouchers kept (its highest ALTERID from the
// batch after the refused one included): the run sends the whole history, as its WARNING says,
// not the vouchers above the portal's highest.
TEST_F(VoucherStateBinding, ARenumberedPortalCompanyWithAHoldPendingGetsTheWholeHistory) {
  leave_a_hold_pending();
  sims.renumber_company(kAcme, 12);
  const std::string log = run();
  EXPECT_THAT(log, HasSubstr("[WARNING] [12 \"Acme Traders\"] The portal's company_id is now 12 "
                             "(the watermark was earned for 11)"));
  EXPECT_THAT(log, Not(HasSubstr("Resuming from portal AlterID watermark")));
  EXPECT_THAT(log, HasSubstr("First sync — fetching complete voucher history"));
  EXPECT_EQ(agent_option(company_state_key(WATERMARK_COMPANY_KEY_BASE, kAcme)), "12");
  expect_clean_run_delivers_everything();
}

// The company renamed in Tally and on the portal (same company_id) while a hold is pending:
// the state goes with the new name, and the resend starts at the hold.
TEST_F(VoucherStateBinding, ACompanyRenamedWithAHoldPendingResendsFromTheHold) {
  leave_a_hold_pending();
  const std::string renamed = "Acme Traders Pvt Ltd";
  sims.tally_control("rename", {{"company", kAcme}, {"to", renamed}});
  sims.rename_company(kAcme, renamed);
  const std::string log = run();
  EXPECT_THAT(log, Not(HasSubstr("Resuming from portal AlterID watermark")));
  EXPECT_THAT(log, HasSubstr("the company was renamed"));
  EXPECT_THAT(log, HasSubstr("250 new/edited voucher(s) found")) << "resent from the hold";
  EXPECT_EQ(resend_hold(sims, kAcme), "(none)") << "the old name keeps no hold";
  expect_clean_run_delivers_everything(renamed);
}

// An install upgraded from a build that did not record the company_id: its watermark is taken
// as the portal company's while the portal's record does not contradict it, and dropped (with a
// WARNING and the whole history sent) once the company was deleted on the portal and added anew.
TEST_F(VoucherStateBinding, AnUpgradedConfigWithoutTheCompanyIdTrustsOnlyWhatThePortalBacks) {
  const std::string binding = company_state_key(WATERMARK_COMPANY_KEY_BASE, kAcme);
  run();
  remove_agent_option(binding);
  sims.tally_control("add", {{"company", kAcme}, {"count", "3"}});
  EXPECT_THAT(run(), HasSubstr("3 new/edited voucher(s) found"));
  EXPECT_EQ(agent_option(binding), std::to_string(kAcmeId));

  remove_agent_option(binding);
  const unsigned long long watermark = stored_watermark(sims);
  sims.delete_company(kAcme);
  sims.add_company(kAcme, 12);
  const std::string log = run();
  EXPECT_THAT(log, HasSubstr("[WARNING] [12 \"Acme Traders\"] config.ini holds AlterID " +
                             std::to_string(watermark) +
                             " for this company from before it recorded the portal company, and "
                             "the portal's record holds none"));
  EXPECT_THAT(log, Not(HasSubstr("No new or edited vouchers")));
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 453);
  EXPECT_EQ(agent_option(binding), "12");
  expect_clean_run_delivers_everything();
}

class CaseOnlyNameClash : public VoucherStateBinding {
 protected:
  CaseOnlyNameClash() : VoucherStateBinding({"--companies", "2", "--vouchers", "450"}) {}
};

// Two portal companies whose names differ only in letter case share their keys in config.ini
// (the store folds option names). The one that holds them keeps them; the other fails with an
// ERROR naming the clash, run after run, and never takes the first one's watermark.
TEST_F(CaseOnlyNameClash, TheSecondCompanyFailsAndNeverTakesTheFirstsState) {
  const std::string upper = "ACME TRADERS";
  leave_a_hold_pending();
  sims.tally_control("rename", {{"company", kSharma}, {"to", upper}});
  sims.add_company(upper, 21);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string log = run(exit_status::sync_failed);
    EXPECT_THAT(log, HasSubstr("[ERROR] [21 \"ACME TRADERS\"] Headless sync error: the portal's "
                               "companies \"ACME TRADERS\" (company_id 21) and \"Acme Traders\" "
                               "(company_id 11) have names that differ only in letter case"));
    EXPECT_THAT(log, Not(HasSubstr("[ERROR] [11 ")));
    EXPECT_THAT(log, Not(HasSubstr("Resuming from portal AlterID watermark")));
    EXPECT_EQ(agent_option(company_state_key(WATERMARK_COMPANY_KEY_BASE, kAcme)), "11");
    EXPECT_EQ(sims.portal_company(upper)["vouchers"], 0);
    if (round == 0) {
      EXPECT_THAT(log, HasSubstr("[11 \"Acme Traders\"] 250 new/edited voucher(s) found"));
      EXPECT_EQ(resend_hold(sims), "(none)");
      expect_watermark_backed_by_portal();
    }
  }
  EXPECT_EQ(std::to_string(stored_watermark(sims)), sims.tally_max_alterid(kAcme));
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 450);
}

}  // namespace
}  // namespace orvane
