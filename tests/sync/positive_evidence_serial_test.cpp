// The watermark and the resend hold move only on positive evidence: a complete, readable reply
// of Tally's and the portal's acceptance of every voucher in it. Replies that end early, carry
// Tally's error, come from another program or say nothing (a closed company), a Tally restored
// from an older backup, a portal company added anew and short counts from the portal must each
// leave every voucher to be delivered: the real `orvane-agent --once` against tally-sim and
// portal-sim. Serial: the headless run binds the fixed guard port.
#include <string>

#include "app/configuration/config.h"
#include "support/sync_sims_test.h"
#include "sync/support/sync_fault_fixture.h"
#include "sync/watermark_key.h"

namespace orvane {
namespace {

using test::resend_hold;
using test::stored_watermark;

constexpr const char* kPrefix = "[11 \"Acme Traders\"] ";

class PositiveEvidence : public test::SyncFaultTest {
 protected:
  // A full export of 450 in batches of 200 whose second batch the portal refuses: the portal
  // holds part of the history, its highest ALTERID lies past what it holds, and the hold is 0.
  void fail_a_full_export() {
    sims.portal_fault({{"fault", "status"}, {"target", "ingest"}, {"nth", "4"}});
    run(exit_status::sync_failed);
    sims.portal_fault({{"clear", "1"}});
    ASSERT_EQ(resend_hold(sims), "0");
    ASSERT_LT(sims.portal_company(kAcme)["vouchers"].get<int>(), 450);
  }
  // A synced history of 130 vouchers more than a backup, then that backup restored and 40
  // vouchers added: Tally's ALTERIDs are given out again below the watermark, which is returned.
  unsigned long long restore_an_older_backup() {
    sims.tally_control("backup", {{"company", kAcme}});
    sims.tally_control("add", {{"company", kAcme}, {"count", "130"}});
    run();
    const unsigned long long before_restore = stored_watermark(sims);
    sims.tally_control("restore", {{"company", kAcme}});
    sims.tally_control("add", {{"company", kAcme}, {"count", "40"}});
    return before_restore;
  }
  long long bundles() { return sims.portal_company(kAcme)["bundles"].get<long long>(); }
};

// A company closed in Tally answers the incremental export with an empty envelope, as one without
// changes does. That proves nothing of the vouchers the last run failed to deliver.
TEST_F(PositiveEvidence, NoNewVouchersNeverClearsTheHold) {
  fail_an_incremental_export();
  const std::string hold = resend_hold(sims);
  sims.tally_control("close", {{"company", kAcme}});
  const std::string log = run();
  EXPECT_THAT(log,
              HasSubstr(std::string(kPrefix) + "No new or edited vouchers since AlterID " + hold));
  EXPECT_EQ(resend_hold(sims), hold);
  sims.tally_control("open", {{"company", kAcme}});
  expect_clean_run_delivers_everything();
  EXPECT_EQ(resend_hold(sims), "(none)");
  EXPECT_EQ(agent_option(resend_hold_key(kAcme)), "(none)") << "an emptied hold leaves no key";
}

struct UnusableReply {
  const char* name;
  const char* action;  // tally-sim's control action
  test::Options params;
  const char* fault;  // what the ERROR line names
};

void PrintTo(const UnusableReply& reply, std::ostream* out) {
  *out << reply.name;
}

class UnusableVoucherReplies : public PositiveEvidence,
                               public ::testing::WithParamInterface<UnusableReply> {};

// Tally's voucher reply that is no complete export: nothing of it is sent (no empty history that
// would clear the portal), the hold and the watermark stay, the run fails. Then everything is
// delivered once Tally answers properly.
TEST_P(UnusableVoucherReplies, AfterAFailedFullExportSendNothing) {
  fail_a_full_export();
  const auto partial = sims.portal_vouchers(kAcme);
  const long long before = bundles();
  sims.tally_control(GetParam().action, GetParam().params);
  const std::string log = run(exit_status::sync_failed);
  EXPECT_THAT(log, HasSubstr(std::string("[ERROR] ") + kPrefix +
                             "Headless sync error: Tally's voucher reply cannot be used: " +
                             GetParam().fault));
  EXPECT_THAT(log, Not(HasSubstr("Vouchers batch")));
  // Ledgers and stock may go (the fault is on the vouchers); no voucher upload does.
  EXPECT_EQ(bundles(), before + 2);
  EXPECT_EQ(sims.portal_vouchers(kAcme), partial);
  EXPECT_EQ(resend_hold(sims), "0");
  EXPECT_EQ(stored_watermark(sims), 0u);
  expect_clean_run_delivers_everything();
}

TEST_P(UnusableVoucherReplies, AfterAFailedIncrementalExportSendNothing) {
  fail_an_incremental_export();
  const std::string hold = resend_hold(sims);
  const unsigned long long watermark = stored_watermark(sims);
  sims.tally_control(GetParam().action, GetParam().params);
  const std::string log = run(exit_status::sync_failed);
  EXPECT_THAT(log, HasSubstr(std::string("[ERROR] ") + kPrefix +
                             "Headless sync error: Tally's voucher reply cannot be used: " +
                             GetParam().fault));
  EXPECT_EQ(resend_hold(sims), hold);
  EXPECT_EQ(stored_watermark(sims), watermark);
  sims.tally_control("reset");
  expect_watermark_backed_by_portal();
  expect_clean_run_delivers_everything();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UnusableVoucherReplies,
    ::testing::Values(
        UnusableReply{"blank_body", "body", {{"value", "blank"}}, "the reply is empty"},
        UnusableReply{"unknown_request",
                      "body",
                      {{"value", "response"}},
                      "the reply is not a Tally export; it begins \"<RESPONSE>Unknown Request"},
        UnusableReply{"html_page",
                      "body",
                      {{"value", "html"}},
                      "the reply is not a Tally export; it begins \"<!DOCTYPE html>"},
        UnusableReply{"gzip_bytes", "body", {{"value", "gzip"}}, "the reply is not a Tally export"},
        UnusableReply{"cut_with_a_matching_length",
                      "cut-after",
                      {{"vouchers", "150"}, {"mode", "length"}},
                      "the reply ends before </ENVELOPE>, cut off"},
        UnusableReply{"cut_by_a_sender_that_dies",
                      "cut-after",
                      {{"vouchers", "150"}, {"mode", "close"}},
                      "the reply ends before </ENVELOPE>, cut off"},
        UnusableReply{"line_error_after_vouchers",
                      "line-error-after",
                      {{"vouchers", "150"}, {"text", "Memory Access Violation"}},
                      "Tally reported an error: Memory Access Violation"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ledger and stock replies that are no complete export are not sent either, and the run fails;
// the vouchers go on under their own rule.
TEST_F(PositiveEvidence, UnusableLedgerAndStockRepliesAreNotSent) {
  const std::pair<const char*, const char*> lists[] = {{"ledgers", "Ledgers"}, {"stock", "Stock"}};
  for (const auto& [target, label] : lists) {
    SCOPED_TRACE(target);
    sims.tally_control("body", {{"value", "html"}, {"target", target}});
    sims.tally_control("add", {{"company", kAcme}, {"count", "2"}});
    const std::string log = run(exit_status::sync_failed);
    EXPECT_THAT(log, HasSubstr(std::string("[ERROR] ") + kPrefix + label +
                               ": Tally's reply cannot be used, not sent: the reply is not a "
                               "Tally export; it begins \"<!DOCTYPE html>"));
    EXPECT_THAT(log, Not(HasSubstr(std::string(kPrefix) + label + ": {")));
    const char* other = std::string(label) == "Ledgers" ? "Stock: {" : "Ledgers: {";
    EXPECT_THAT(log, HasSubstr(std::string(kPrefix) + other));
    EXPECT_THAT(log, HasSubstr(std::string(kPrefix) + "Vouchers batch"));
    sims.tally_control("reset");
  }
  expect_clean_run_delivers_everything();
}

// Tally set for Unicode answers in UTF-16: read as such, every voucher arrives as it is.
TEST_F(PositiveEvidence, Utf16RepliesAreReadAsUtf16) {
  for (const char* encoding : {"utf-16", "utf-16-nobom"}) {
    SCOPED_TRACE(encoding);
    sims.tally_control("encoding", {{"value", encoding}});
    sims.tally_control("edit", {{"company", kAcme}, {"count", "30"}});
    run();
    sims.tally_control("reset");
    expect_watermark_backed_by_portal();
    EXPECT_EQ(std::to_string(stored_watermark(sims)), sims.tally_max_alterid(kAcme));
  }
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 450);
}

// A complete empty envelope of a company Tally lists as open is the empty history, and replaces
// the portal's. The portal keeps its highest ALTERID when it clears, so that value is no
// evidence afterwards: once the vouchers are back they must all be sent.
TEST_F(PositiveEvidence, ThePortalsHighestFromBeforeAReplacementIsNoEvidence) {
  fail_a_full_export();
  sims.tally_control("body", {{"value", "empty-envelope"}});
  const std::string log = run();
  EXPECT_THAT(log, HasSubstr(std::string(kPrefix) + "Found 0 voucher(s)"));
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 0);
  EXPECT_EQ(resend_hold(sims), "(none)");
  sims.tally_control("reset");
  const std::string next = run();
  EXPECT_THAT(next, Not(HasSubstr("Resuming from portal AlterID watermark")));
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 450);
  expect_clean_run_delivers_everything();
}

// The single-account company (no registry) names no company: an empty history goes only when
// Tally lists a company open.
TEST_F(PositiveEvidence, TheUnnamedCompanySendsNoEmptyHistoryWithoutAnOpenCompany) {
  sims.write_config({{"voucher_batch_size", "200"},
                     {"user_id", "11"},
                     {"api_key", test::sim_api_key(11)},
                     {"secret_key", test::sim_secret_key(11)}},
                    false);
  sims.portal_fault({{"fault", "status"}, {"target", "ingest"}, {"nth", "4"}});
  run(exit_status::sync_failed);
  sims.portal_fault({{"clear", "1"}});
  const auto partial = sims.portal_vouchers(kAcme);
  sims.tally_control("close", {{"company", kAcme}});
  const std::string log = run(exit_status::sync_failed);
  EXPECT_THAT(log, HasSubstr("Tally does not list the company as open — nothing sent"));
  EXPECT_EQ(sims.portal_vouchers(kAcme), partial);
  sims.tally_control("open", {{"company", kAcme}});
  run();
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 450);
}

// Restoring Tally's data from an older backup gives ALTERIDs out again: vouchers added and
// edited after the restore carry ALTERIDs below the watermark. The run notices from Tally's own
// highest voucher ALTERID and sends the whole history again.
TEST_F(PositiveEvidence, TallyRestoredFromAnOlderBackup) {
  const unsigned long long before_restore = restore_an_older_backup();
  sims.tally_control("edit", {{"company", kAcme}, {"count", "10"}});
  ASSERT_LT(std::stoull(sims.tally_max_alterid(kAcme)), before_restore);
  const std::string log = run();
  EXPECT_THAT(log, HasSubstr(std::string("[WARNING] ") + kPrefix +
                             "Tally's highest voucher AlterID is " + sims.tally_max_alterid(kAcme) +
                             ", below the watermark " + std::to_string(before_restore)));
  EXPECT_THAT(log, HasSubstr("First sync — fetching complete voucher history"));
  // The portal now holds Tally's vouchers, not the ones the restore took away.
  expect_clean_run_delivers_everything();
  const std::string next = run();
  EXPECT_THAT(next, Not(HasSubstr("Resuming from portal AlterID watermark")));
  EXPECT_THAT(
      next, HasSubstr("No new or edited vouchers since AlterID " + sims.tally_max_alterid(kAcme)));
}

// The run that notices the restore may fail before it delivers the whole history, and the users
// go on entering vouchers: once Tally's ALTERIDs pass the old watermark nothing would show the
// restore any more. What the run noticed must outlive it.
TEST_F(PositiveEvidence, ARestoreNoticedByAFailedRunIsNotForgotten) {
  struct Failure {
    const char* name;
    void (*cause)(test::SyncSims&);
  };
  const Failure failures[] = {
      {"reply cut off",
       [](test::SyncSims& s) {
         s.tally_control("cut-after", {{"vouchers", "100"}, {"mode", "close"}});
       }},
      {"batch 2 refused",
       [](test::SyncSims& s) {
         s.portal_fault({{"fault", "status"}, {"target", "ingest"}, {"nth", "4"}});
       }},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    const unsigned long long before_restore = restore_an_older_backup();
    failure.cause(sims);
    EXPECT_THAT(run(exit_status::sync_failed), HasSubstr("below the watermark"));
    sims.tally_control("reset");
    sims.portal_fault({{"clear", "1"}});
    sims.tally_control("edit", {{"company", kAcme}, {"count", "250"}});
    ASSERT_GT(std::stoull(sims.tally_max_alterid(kAcme)), before_restore);
    expect_clean_run_delivers_everything();
  }
}

// One request for Tally's highest voucher ALTERID per company and run; a Tally that cannot
// answer it leaves the run as it was, with one WARNING.
TEST_F(PositiveEvidence, ATallyWithoutItsHighestVoucherAlterIdWarnsAndGoesOn) {
  run();
  for (const char* mode : {"missing", "error"}) {
    SCOPED_TRACE(mode);
    sims.tally_control("altvchid", {{"value", mode}});
    sims.tally_control("add", {{"company", kAcme}, {"count", "3"}});
    const std::string log = run();
    EXPECT_THAT(log, HasSubstr(std::string("[WARNING] ") + kPrefix +
                               "Could not ask Tally for its highest voucher AlterID"));
    EXPECT_THAT(log, HasSubstr("3 new/edited voucher(s) found"));
  }
  const auto requests =
      nlohmann::json::parse(sims.tally_control("state"))["requests_by_collection"];
  EXPECT_EQ(requests["OVCoVch"], 2) << "one request per run with a watermark";
}

// A company deleted on the portal and added again under its name is a new, empty company: the
// watermark belongs to the old one.
TEST_F(PositiveEvidence, APortalCompanyAddedAnewGetsTheWholeHistory) {
  run();
  sims.delete_company(kAcme);
  sims.add_company(kAcme, 12);
  sims.tally_control("add", {{"company", kAcme}, {"count", "5"}});
  const std::string log = run();
  EXPECT_THAT(log, HasSubstr("[WARNING] [12 \"Acme Traders\"] The portal's company_id is now 12 "
                             "(the watermark was earned for 11)"));
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 455);
  EXPECT_EQ(agent_option(company_state_key(WATERMARK_COMPANY_KEY_BASE, kAcme)), "12");
}

// The portal says ok but stored fewer vouchers than it was sent: not accepted. A full export
// (its batch 2 of 3 short), then incremental ones (their batch 1 of 2 short), the counts as
// numbers, as texts, and in a form that holds no number.
TEST_F(PositiveEvidence, ThePortalsShortCountKeepsTheHold) {
  struct Round {
    const char* fault;
    const char* counts;  // portal-sim's form of `saved` and `fetched`
    const char* nth;
    const char* batch;
    const char* shortfall;
  };
  const Round rounds[] = {
      {"short-save", "number", "4", "2/3", "the portal stored 199 of the 200 vouchers it read"},
      {"short-fetch", "number", "3", "1/2", "the portal read 199 of the 200 vouchers sent"},
      {"short-save", "text", "3", "1/2", "the portal stored 199 of the 200 vouchers it read"},
      {"short-fetch", "text", "3", "1/2", "the portal read 199 of the 200 vouchers sent"},
      {"none", "unreadable", "3", "1/2", "the portal's fetched count \"n/a\" is no number"},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(std::string(round.fault) + " " + round.counts);
    sims.portal_fault({{"fault", round.fault},
                       {"counts", round.counts},
                       {"target", "ingest"},
                       {"nth", round.nth}});
    const std::string log = run(exit_status::sync_failed);
    EXPECT_THAT(log, HasSubstr(std::string("[ERROR] ") + kPrefix + "Vouchers batch " + round.batch +
                               " not accepted: " + round.shortfall));
    EXPECT_NE(resend_hold(sims), "(none)");
    expect_watermark_backed_by_portal();
    expect_clean_run_delivers_everything();
    sims.tally_control("edit", {{"company", kAcme}, {"count", "250"}});
  }
  // Counts that agree are read as the numbers they are, also as texts.
  sims.portal_fault({{"fault", "none"}, {"counts", "text"}, {"every", "1"}});
  run();
  EXPECT_EQ(std::to_string(stored_watermark(sims)), sims.tally_max_alterid(kAcme));
}

// A portal that counts in `saved` only the vouchers it added or changed answers a resent batch
// with fewer than it read. The agent cannot tell that from vouchers lost: the batch is refused
// run after run, and the ERROR says why.
TEST_F(PositiveEvidence, AResentBatchCountedAsChangedRowsIsRefusedWithTheReason) {
  fail_an_incremental_export();
  const std::string hold = resend_hold(sims);
  sims.portal_fault({{"fault", "changed-counts"}, {"target", "ingest"}, {"every", "1"}});
  for (int round = 0; round < 2; ++round) {
    const std::string log = run(exit_status::sync_failed);
    EXPECT_THAT(log, HasSubstr(std::string("[ERROR] ") + kPrefix +
                               "Vouchers batch 2/2 not "
                               "accepted: the portal stored 0 of the 50 vouchers it read; the "
                               "watermark stays. These vouchers were sent before"));
    EXPECT_EQ(resend_hold(sims), hold);
  }
  expect_watermark_backed_by_portal();
  expect_clean_run_delivers_everything();
}

// Ledgers and stock items have no watermark, yet a portal that stored fewer than it read did not
// take the whole list: a WARNING and a failed run, as for vouchers.
TEST_F(PositiveEvidence, AShortLedgerOrStockCountFailsTheRun) {
  const std::pair<const char*, const char*> lists[] = {{"1", "Ledgers"}, {"2", "Stock"}};
  for (const auto& [nth, label] : lists) {
    SCOPED_TRACE(label);
    sims.portal_fault({{"fault", "short-save"}, {"counts", "text"}, {"nth", nth}});
    const std::string log = run(exit_status::sync_failed);
    const std::string records = std::string(label) == "Ledgers" ? "ledgers" : "stock items";
    EXPECT_THAT(log, HasSubstr(std::string("[WARNING] ") + kPrefix + label +
                               " not accepted: the portal stored "));
    EXPECT_THAT(log, HasSubstr(" " + records + " it read"));
  }
  expect_clean_run_delivers_everything();
}

// A registry record without a name would export Tally's current company, whichever it is, into
// that portal company.
TEST_F(PositiveEvidence, ARecordWithoutANameExportsNothing) {
  sims.add_company("  ", 21);
  const std::string log = run(exit_status::sync_failed);
  EXPECT_THAT(log, HasSubstr("[ERROR] [21 \"  \"] Headless sync error: the portal's record lacks "
                             "name"));
  const nlohmann::json companies = sims.portal_state()["companies"];
  EXPECT_EQ(companies.size(), 2u);
  for (const auto& company : companies) {
    if (company["company_id"] == 21) {
      EXPECT_EQ(company["bundles"], 0);
    }
  }
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 450);
}

}  // namespace
}  // namespace orvane
