// The desktop flavour of the company sync, driven through its hooks by a small recording host,
// against tally-sim and portal-sim on loopback.
#include "desktop/desktop_sync.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <ostream>

#include "app/configuration/shared_config.h"
#include "support/sync_sims_test.h"
#include "sync/support/no_phase_pauses.h"
#include "sync/sync_progress.h"
#include "sync/watermark_key.h"
#include "sync/watermarks.h"

namespace orvane {
namespace {

using desktop::DesktopSyncHost;
using desktop::sync_one_company;

using test::NoPhasePauses;
using ::testing::Contains;

// One call of the co_progress hook. The defaulted comparison covers the name and the whole
// SyncProgress, so comparing two vectors of these checks the order, the percentages and the
// voucher counts at once.
struct ProgressCall {
  std::string name;
  SyncProgress progress;
  bool operator==(const ProgressCall&) const = default;
};

// Readable progress in failure messages.
void PrintTo(const ProgressCall& call, std::ostream* out) {
  const SyncProgress& p = call.progress;
  *out << call.name << " stage " << static_cast<int>(p.stage) << " at " << p.percent << "% ("
       << p.vouchers_sent << " of " << p.vouchers_total << ")";
}

// Leaves the voucher counts at their defaults, so comparing with this also requires that the stage
// reported no counts. Stages that upload vouchers need vouchers_sent() instead.
ProgressCall at(SyncStage stage, int percent) {
  return {kAcme, {stage, percent}};
}

ProgressCall vouchers_sent(int percent, std::size_t sent, std::size_t total) {
  return {kAcme, {SyncStage::sending_vouchers, percent, sent, total}};
}

// Stands in for the main window: records what the procedure shows and logs.
class RecordingHost {
 public:
  // The config is read from disk here, once. A test that wants other settings must call
  // write_config before it builds its host; a later write would not reach cfg.
  explicit RecordingHost(const SyncSims& sims)
      : config_file(sims.config_file()), cfg(load_cfg(sims.config_file()), sims.config_file()) {}

  // The hooks hold this object's address and pointers to its members, so it must stay in place and
  // outlive the sync that uses them. Each call builds new hooks over the same recorder: lines,
  // progress and completions pile up over several syncs until a test clears them.
  DesktopSyncHost host() {
    DesktopSyncHost h;
    h.cfg = &cfg;
    h.activity_log = &activity;
    h.companies = [this] { return open; };
    // Empty because the tests pass the company's record straight to sync_one_company.
    h.assigned = [] { return std::vector<AssignedCompany>{}; };
    h.log_append = [this](std::string_view msg, std::string_view tag) {
      // Stored as tag, bar, message, for example "ok|Sync complete ✓", so one string comparison
      // checks both the severity and the text.
      lines.push_back(std::string(tag) + "|" + std::string(msg));
    };
    h.co_progress = [this](const std::string& name, const SyncProgress& shown) {
      progress.push_back({name, shown});
      // Compares the whole progress, counts included: a stop_at with the right stage and
      // percentage but other counts never fires. The call is recorded first, so the step that
      // triggers the stop still appears in progress.
      if (stop_at && shown == *stop_at) stop = true;
    };
    h.stop_flag = &stop;
    h.company_completed = [this](const std::string& name,
                                 std::chrono::system_clock::time_point completed_at) {
      completions.emplace_back(name, completed_at);
    };
    return h;
  }

  // Matches a whole line, tag included. For lines with a variable part the tests use HasSubstr on
  // lines instead.
  bool logged(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The company's watermark in memory and in config.ini; "(none)" when there is none.
  std::string watermark(const std::string& name) const {
    return cfg.with([&](const Config& c) { return watermark_in(c, name); });
  }
  // Reads the file again instead of asking cfg, so it shows what a restarted program would find,
  // not just what this sync left in memory.
  std::string saved_watermark(const std::string& name) const {
    return watermark_in(load_cfg(config_file), name);
  }
  // The marker has to differ from "0", which is a real stored value: a company whose empty history
  // was accepted gets exactly that.
  static std::string watermark_in(const Config& c, const std::string& name) {
    return c.has_option("agent", watermark_key(name)) ? c.get("agent", watermark_key(name))
                                                      : std::string("(none)");
  }

  NoPhasePauses no_pauses;  // first in, last out: outlives every sync of this host
  std::filesystem::path config_file;
  SharedConfig cfg;
  ActivityLog activity;
  std::vector<TallyCompany> open;
  std::vector<std::string> lines;
  std::vector<ProgressCall> progress;
  // Shown as the progress, this sets the stop flag, as a click on Stop at that moment would.
  std::optional<SyncProgress> stop_at;
  // Nothing here sets it back to false, so a sync that follows a stopped one needs a new host.
  std::atomic<bool> stop{false};
  // Each completion told to the window: the company's name and its completion time.
  std::vector<std::pair<std::string, std::chrono::system_clock::time_point>> completions;
};

// Both keys are derived from the id, so it has to be the id under which the test registered the
// company with sims.add_company. The id's text and its has_company_id flag are set together; a
// record without an id must clear both.
AssignedCompany record(const std::string& name, long long id) {
  AssignedCompany c;
  c.company_id = std::to_string(id);
  c.has_company_id = true;
  c.name = name;
  c.api_key = test::sim_api_key(id);
  c.secret_key = test::sim_secret_key(id);
  return c;
}

// Fixture with 450 vouchers in the company and batches of 200, so a full export goes out as 200 +
// 200 + 50. The batch numbers, percentages and totals expected in the tests follow from these two
// values. GoogleTest builds a new fixture for each test, so no watermark or portal data carries
// over.
class DesktopSync : public ::testing::Test {
 protected:
  DesktopSync() : sims({"--companies", "2", "--vouchers", "450"}) {
    sims.add_company(kAcme, 11);
    sims.write_config({{"voucher_batch_size", "200"}});
  }
  // Call it after the last write_config of the test, since the host loads the config as it is
  // built. The heap keeps the host at one address while the hooks point into it.
  std::unique_ptr<RecordingHost> new_host() {
    auto host = std::make_unique<RecordingHost>(sims);
    host->open = {{kAcme, ""}, {"Sharma & Sons <Retail>", ""}};
    return host;
  }

  SyncSims sims;
  AssignedCompany acme = record(kAcme, 11);
};

TEST_F(DesktopSync, FullExportInBatchesThenIncremental) {
  auto ui = new_host();
  const auto started_at = std::chrono::system_clock::now();
  sync_one_company(ui->host(), &acme);

  EXPECT_EQ(ui->lines.front(), "info|Syncing \"Acme Traders\" (company_id=11)");
  EXPECT_TRUE(ui->logged("info|Sending in 3 batches of up to 200 vouchers (450 total)..."));
  EXPECT_TRUE(ui->logged("ok|Batch 1/3 (200 vouchers) — fetched:200 saved:200"));
  EXPECT_TRUE(ui->logged("ok|Batch 3/3 (50 vouchers) — fetched:50 saved:50"));
  EXPECT_TRUE(ui->logged("ok|Vouchers total — fetched:450 saved:450"));
  EXPECT_TRUE(ui->logged("ok|Sync complete ✓"));
  // The upload steps advance by batch, not by voucher: 40 + 50 * batch / 3, rounded down, gives
  // 56, 73 and 90. The last batch of 50 therefore moves the bar as far as a full one.
  const std::vector<ProgressCall> expected = {at(SyncStage::fetching_ledgers, 5),
                                              at(SyncStage::sending_ledgers, 12),
                                              at(SyncStage::ledgers_done, 20),
                                              at(SyncStage::fetching_stock, 22),
                                              at(SyncStage::sending_stock, 28),
                                              at(SyncStage::stock_done, 35),
                                              at(SyncStage::fetching_vouchers, 40),
                                              vouchers_sent(56, 200, 450),
                                              vouchers_sent(73, 400, 450),
                                              vouchers_sent(90, 450, 450),
                                              at(SyncStage::done, 100)};
  EXPECT_EQ(ui->progress, expected);
  // Taken before the edits below raise it: the incremental run must quote this old value as its
  // starting point and then store the new one.
  const std::string max = sims.tally_max_alterid(kAcme);
  EXPECT_EQ(ui->saved_watermark(kAcme), max);
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 450);

  // Completion is told once, with the time it completed; what the window makes of it is the
  // desktop's.
  ASSERT_EQ(ui->completions.size(), 1u);
  EXPECT_EQ(ui->completions[0].first, kAcme);
  EXPECT_GE(ui->completions[0].second, started_at);
  EXPECT_LE(ui->completions[0].second, std::chrono::system_clock::now());

  sims.tally_control("edit", {{"company", kAcme}, {"count", "3"}});
  ui->lines.clear();
  ui->progress.clear();
  sync_one_company(ui->host(), &acme);
  EXPECT_TRUE(ui->logged("info|Already synced (AlterID " + max +
                         ") — checking for new/edited vouchers..."));
  EXPECT_TRUE(ui->logged("info|3 new/edited voucher(s) found"));
  EXPECT_TRUE(ui->logged("ok|Vouchers (3 vouchers) — fetched:3 saved:3"));
  EXPECT_THAT(ui->progress, Contains(vouchers_sent(90, 3, 3)));
  EXPECT_EQ(ui->saved_watermark(kAcme), sims.tally_max_alterid(kAcme));
  // Still 450, not 453: edited vouchers replace their earlier versions in the portal.
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 450);

  // Nothing new: the same watermark is stored again.
  ui->lines.clear();
  sync_one_company(ui->host(), &acme);
  EXPECT_TRUE(ui->logged("dim|No new or edited vouchers since last sync."));
  EXPECT_TRUE(ui->logged("ok|Vouchers total — fetched:0 saved:0"));
}

// The comparison is with the complete list of lines, so the skip must come before the usual
// "Syncing" line and before any upload. A skip is also not a completion.
TEST_F(DesktopSync, CompanyNotOpenInTallyIsSkipped) {
  auto ui = new_host();
  ui->open = {{"Sharma & Sons <Retail>", ""}};
  sync_one_company(ui->host(), &acme);
  EXPECT_EQ(ui->lines, (std::vector<std::string>{
                           "warn|Skipping \"Acme Traders\" — not currently open in TallyPrime."}));
  EXPECT_EQ(ui->progress, std::vector<ProgressCall>{at(SyncStage::skipped_not_open, 0)});
  EXPECT_TRUE(ui->completions.empty());
  EXPECT_EQ(sims.portal_company(kAcme)["bundles"], 0);
}

// The check comes after the "Syncing" line, which therefore shows an empty id, but before any
// progress: the company's entry does not even turn to failed.
TEST_F(DesktopSync, RecordWithoutCompanyIdIsNotConfigured) {
  auto ui = new_host();
  AssignedCompany no_id = acme;
  no_id.company_id.clear();
  no_id.has_company_id = false;
  sync_one_company(ui->host(), &no_id);
  EXPECT_EQ(ui->lines, (std::vector<std::string>{
                           "info|Syncing \"Acme Traders\" (company_id=)",
                           "error|ERROR: Agent not configured. Contact your Orvane admin."}));
  EXPECT_TRUE(ui->progress.empty());
}

// Neither a reply without `ok` (and without `error`) nor one whose `ok` is the text "false" is an
// acceptance: the batch shows as failed, the company's entry says so, and the watermark must
// stay.
TEST_F(DesktopSync, RefusedBatchSetsTheErrorFlag) {
  for (const char* fault : {"no-error", "ok-text"}) {
    SCOPED_TRACE(fault);
    // Uploads count from the moment the fault is set: ledgers, stock, batch 1, then batch 2 as the
    // fourth. Batch 3 is still sent after the refusal, which gives 200 + 50 = 250 saved. The first
    // pass stores no watermark, so the second one is a full export with the same three batches.
    sims.portal_fault({{"fault", fault}, {"target", "ingest"}, {"nth", "4"}});
    auto ui = new_host();
    sync_one_company(ui->host(), &acme);
    EXPECT_TRUE(ui->logged("ok|Batch 1/3 (200 vouchers) — fetched:200 saved:200"));
    EXPECT_TRUE(ui->logged("error|Batch 2/3 (200 vouchers) — fetched:200 saved:0"));
    EXPECT_TRUE(ui->logged("ok|Batch 3/3 (50 vouchers) — fetched:50 saved:50"));
    EXPECT_TRUE(ui->logged("warn|Vouchers total — fetched:450 saved:250"));
    EXPECT_EQ(ui->progress.back(), at(SyncStage::failed, 0));
    EXPECT_EQ(ui->saved_watermark(kAcme), "(none)");
  }
}

// Refused ledgers show as failed; alone they do not hold the vouchers' watermark back.
TEST_F(DesktopSync, RefusedLedgersShowAsFailed) {
  // Ledgers are the first upload of a sync. Their refusal stops neither the stock nor the
  // vouchers, yet the entry must still end as failed and not as done.
  sims.portal_fault({{"fault", "ok-text"}, {"target", "ingest"}, {"nth", "1"}});
  auto ui = new_host();
  sync_one_company(ui->host(), &acme);
  EXPECT_TRUE(ui->logged("error|Ledgers saved: 0"));
  EXPECT_TRUE(ui->logged("error|  └ quota exceeded, batch rejected"));
  EXPECT_TRUE(ui->logged("ok|Stock saved: 10"));
  EXPECT_EQ(ui->progress.back(), at(SyncStage::failed, 0));
  EXPECT_EQ(ui->saved_watermark(kAcme), sims.tally_max_alterid(kAcme));
}

TEST_F(DesktopSync, FailedBatchLogsItsErrorAndKeepsTheWatermark) {
  // The third upload is the first voucher batch. A later batch that succeeds must not store a
  // watermark, or the 200 vouchers that failed would be left out of the next incremental sync.
  sims.portal_fault({{"fault", "status"}, {"target", "ingest"}, {"nth", "3"}, {"status", "503"}});
  auto ui = new_host();
  sync_one_company(ui->host(), &acme);
  EXPECT_TRUE(ui->logged("error|Batch 1/3 (200 vouchers) — fetched:200 saved:0"));
  EXPECT_THAT(ui->lines, Contains(HasSubstr("warn|  -> HTTP 503")));
  EXPECT_TRUE(ui->logged("ok|Batch 2/3 (200 vouchers) — fetched:200 saved:200"));
  EXPECT_EQ(ui->watermark(kAcme), "(none)");
}

// A stop between batches is a normal end: the entry reaches done at 100 although only 400 of 450
// vouchers went out. The missing watermark is what keeps the remaining 50 from being taken as
// synced.
TEST_F(DesktopSync, StopBetweenBatchesEndsUploadsWithoutWatermark) {
  auto ui = new_host();
  ui->stop_at = SyncProgress{SyncStage::sending_vouchers, 73, 400, 450};
  sync_one_company(ui->host(), &acme);
  EXPECT_TRUE(ui->logged("ok|Batch 2/3 (200 vouchers) — fetched:200 saved:200"));
  EXPECT_TRUE(ui->logged("warn|Stopped after batch 2/3 — watermark NOT advanced."));
  EXPECT_TRUE(ui->logged("warn|Vouchers total — fetched:400 saved:400"));
  EXPECT_TRUE(ui->logged("ok|Sync complete ✓"));
  EXPECT_EQ(ui->progress.back(), at(SyncStage::done, 100));
  EXPECT_EQ(ui->saved_watermark(kAcme), "(none)");
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 400);
}

// Unlike a stop between batches, this one counts as a failure and tells no completion. Ledgers and
// stock are already uploaded by then, so the check is on the portal's vouchers and not on its
// bundles.
TEST_F(DesktopSync, StopDuringFullExportSendsNothing) {
  auto ui = new_host();
  ui->stop_at = SyncProgress{SyncStage::fetching_vouchers, 40};
  sync_one_company(ui->host(), &acme);
  EXPECT_TRUE(ui->logged("warn|Stopped — data received but NOT sent to server."));
  EXPECT_TRUE(ui->logged("error|Sync error: Stopped"));
  EXPECT_EQ(ui->progress.back(), at(SyncStage::failed, 0));
  EXPECT_TRUE(ui->completions.empty());
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 0);
  EXPECT_EQ(ui->watermark(kAcme), "(none)");
}

// The flag is set just before the ledgers go out, and that upload is still finished. One bundle
// means that the stock never followed.
TEST_F(DesktopSync, StopDuringLedgersAbandonsAfterTheirUpload) {
  auto ui = new_host();
  ui->stop_at = SyncProgress{SyncStage::sending_ledgers, 12};
  sync_one_company(ui->host(), &acme);
  EXPECT_TRUE(ui->logged("error|Sync error: Stopped"));
  EXPECT_EQ(sims.portal_company(kAcme)["bundles"], 1);
}

// The batch size is only needed once vouchers are to be sent, so a bad value surfaces late: the
// two bundles are ledgers and stock.
TEST_F(DesktopSync, UnreadableBatchSizeFailsAfterLedgersAndStock) {
  sims.write_config({{"voucher_batch_size", "lots"}});
  auto ui = new_host();
  sync_one_company(ui->host(), &acme);
  EXPECT_THAT(ui->lines, Contains(HasSubstr("error|Sync error: voucher_batch_size")));
  EXPECT_EQ(ui->progress.back(), at(SyncStage::failed, 0));
  EXPECT_EQ(sims.portal_company(kAcme)["bundles"], 2);
  EXPECT_EQ(ui->watermark(kAcme), "(none)");
}

// The desktop keeps the same rules of evidence as a scheduled run: a reply that is no complete
// export sends nothing and fails the company on its entry; a Tally restored from an older backup
// gets its whole history again.
TEST_F(DesktopSync, AReplyThatIsNoWholeExportSendsNothingAndShowsAnError) {
  const std::pair<const char*, test::Options> faults[] = {
      {"cut-after", {{"vouchers", "100"}, {"mode", "close"}}},
      {"line-error-after", {{"vouchers", "100"}, {"text", "Memory Access Violation"}}},
      {"body", {{"value", "response"}}},
  };
  auto ui = new_host();
  sync_one_company(ui->host(), &acme);
  const std::string watermark = ui->saved_watermark(kAcme);
  // The faults strike after 100 vouchers, so the incremental export has to be longer than that;
  // 250 edits make sure it is.
  sims.tally_control("edit", {{"company", kAcme}, {"count", "250"}});
  for (const auto& [action, params] : faults) {
    SCOPED_TRACE(action);
    sims.tally_control(action, params);
    // Read again in each pass, because every failed sync still adds its ledgers and stock to the
    // count.
    const long long bundles = sims.portal_company(kAcme)["bundles"];
    ui->lines.clear();
    EXPECT_FALSE(sync_one_company(ui->host(), &acme));
    EXPECT_THAT(ui->lines,
                Contains(HasSubstr("error|Sync error: Tally's voucher reply cannot be used: ")));
    EXPECT_EQ(ui->progress.back(), at(SyncStage::failed, 0));
    EXPECT_EQ(sims.portal_company(kAcme)["bundles"], bundles + 2) << "ledgers and stock only";
    EXPECT_EQ(ui->saved_watermark(kAcme), watermark);
    // Clears the fault, so that the next pass meets only its own and the sync after the loop can
    // succeed.
    sims.tally_control("reset");
  }
  EXPECT_TRUE(sync_one_company(ui->host(), &acme));
  EXPECT_EQ(ui->saved_watermark(kAcme), sims.tally_max_alterid(kAcme));
}

// The first sync stores the watermark of 450 + 60 vouchers. The restore drops those 60 and only 5
// are added, so Tally's highest AlterID ends up below the watermark, and an incremental query
// would miss the 5 new ones. The portal's 455 shows that the full history replaced the earlier 510
// vouchers.
TEST_F(DesktopSync, TallyRestoredFromAnOlderBackupSendsTheWholeHistory) {
  sims.tally_control("backup", {{"company", kAcme}});
  sims.tally_control("add", {{"company", kAcme}, {"count", "60"}});
  auto ui = new_host();
  sync_one_company(ui->host(), &acme);
  sims.tally_control("restore", {{"company", kAcme}});
  sims.tally_control("add", {{"company", kAcme}, {"count", "5"}});
  ui->lines.clear();
  EXPECT_TRUE(sync_one_company(ui->host(), &acme));
  EXPECT_THAT(ui->lines, Contains(HasSubstr("warn|Tally's highest voucher AlterID is ")));
  EXPECT_TRUE(ui->logged("info|First sync — fetching complete voucher history (please wait)..."));
  EXPECT_EQ(sims.portal_company(kAcme)["vouchers"], 455);
  EXPECT_EQ(ui->saved_watermark(kAcme), sims.tally_max_alterid(kAcme));
}

// A watermark that is not a number counts as none, and the sync then overwrites it with a valid
// one.
TEST_F(DesktopSync, LettersInTheStoredWatermarkMeanAFullExport) {
  sims.write_config({{"voucher_batch_size", "200"}, {watermark_key(kAcme), "abc"}});
  auto ui = new_host();
  sync_one_company(ui->host(), &acme);
  EXPECT_TRUE(ui->logged("info|First sync — fetching complete voucher history (please wait)..."));
  EXPECT_EQ(ui->saved_watermark(kAcme), sims.tally_max_alterid(kAcme));
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// A company without vouchers still uploads its empty history, once, with is_first "1".
TEST(DesktopSyncEmptyHistory, UploadsOnceAndStoresTheStartValueOnlyWhenAccepted) {
  SyncSims sims({"--companies", "1", "--vouchers", "0"});
  sims.add_company(kAcme, 12);
  sims.write_config();
  AssignedCompany acme = record(kAcme, 12);

  // Ingests: ledgers, stock, the empty history answered {"ok": false} without an error.
  sims.portal_fault({{"fault", "no-error"}, {"target", "ingest"}, {"nth", "3"}});
  RecordingHost ui(sims);
  ui.open = {{kAcme, ""}};
  sync_one_company(ui.host(), &acme);
  EXPECT_TRUE(ui.logged("info|0 voucher(s)"));
  EXPECT_TRUE(ui.logged("warn|No vouchers found in Tally."));
  EXPECT_TRUE(ui.logged("warn|Vouchers total — fetched:0 saved:0"));
  EXPECT_EQ(ui.saved_watermark(kAcme), "(none)");

  sims.portal_fault({{"clear", "1"}});
  ui.lines.clear();
  // The refused attempt stored nothing, so this is a first sync again and the empty history is
  // offered once more.
  sync_one_company(ui.host(), &acme);
  EXPECT_TRUE(ui.logged("ok|Vouchers total — fetched:0 saved:0"));
  EXPECT_EQ(ui.saved_watermark(kAcme), "0");
}

// The window's list of open companies may be older than the sync; a company closed since then
// answers with an empty history too, which must not replace the portal's.
TEST(DesktopSyncEmptyHistory, CompanyClosedSinceTheConnectSendsNothing) {
  SyncSims sims({"--companies", "1", "--vouchers", "0"});
  sims.add_company(kAcme, 12);
  sims.write_config();
  sims.tally_control("close", {{"company", kAcme}});
  AssignedCompany acme = record(kAcme, 12);
  RecordingHost ui(sims);
  // Tally has closed the company but the host still lists it, so the sync passes the check that
  // would have skipped it. It has to find out from Tally itself, and then ends as failed, not as
  // skipped, without uploading even ledgers or stock.
  ui.open = {{kAcme, ""}};
  sync_one_company(ui.host(), &acme);
  EXPECT_TRUE(
      ui.logged("warn|No vouchers from Tally and Tally does not list the company as open "
                "— nothing sent, the portal keeps its vouchers"));
  EXPECT_TRUE(ui.logged(
      "error|Sync error: company not open in Tally; its empty voucher history was not sent"));
  EXPECT_THAT(ui.progress, Contains(at(SyncStage::failed, 0)));
  EXPECT_EQ(sims.portal_company(kAcme)["bundles"], 0);
  EXPECT_EQ(ui.saved_watermark(kAcme), "(none)");
}

}  // namespace
}  // namespace orvane
