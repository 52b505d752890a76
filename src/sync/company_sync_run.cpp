#include "sync/company_sync_run.h"

#include "app/text_utils.h"
#include "portal/bundle_json.h"
#include "portal/spooled_upload.h"
#include "portal/upload_envelope.h"
#include "sync/phase_pause.h"
#include "sync/upload_counts.h"
#include "sync/watermarks.h"
#include "tally/master_reply.h"
#include "tally/reply_check.h"
#include "tally/tally_requests.h"

namespace orvane::detail {
namespace {

// A batch sent again after an incomplete upload holds vouchers the portal may have stored the
// first time. Its count of stored vouchers is still taken at its word: a count that leaves some
// out cannot be told from vouchers lost.
constexpr const char* kResentBatchNote =
    ". These vouchers were sent before: a portal that counts only the vouchers it added or "
    "changed answers so although it holds them all, but the agent cannot tell that from "
    "vouchers it lost, so every run sends them again until the portal counts each voucher it "
    "stores";

}  // namespace

CompanySyncRun::CompanySyncRun(const CompanySyncContext& context, const CompanySyncJob& job,
                               const CompanySyncEvents& tell)
    : ctx_(context), job_(job), tell_(tell), tally_name_(company_name_from_reply(job.name)) {}

bool CompanySyncRun::stop_requested() const {
  return ctx_.stop_flag && ctx_.stop_flag->load();
}

void CompanySyncRun::checkpoint() const {
  if (stop_requested()) throw SyncStopped();
}

std::string CompanySyncRun::bundle_of(std::string_view data_type, std::string_view xml) const {
  return build_bundle(job_.credentials.uid, data_type, xml);
}

PortalReply CompanySyncRun::send(std::string bundle, std::optional<std::string_view> is_first) {
  FormFields extra;
  if (is_first) extra.emplace_back("is_first", std::string(*is_first));
  const SyncCredentials& who = job_.credentials;
  PortalReply reply = send_bundle(job_.settings.server_url, who.uid, who.api_key, std::move(bundle),
                                  job_.settings.compress, job_.settings.encrypt, who.secret_key,
                                  extra, ctx_.activity_log);
  ++uploads_;
  if (!upload_accepted(reply)) ++uploads_not_accepted_;
  return reply;
}

UploadIdentity CompanySyncRun::upload_identity() const {
  const SyncCredentials& who = job_.credentials;
  return {who.uid, who.api_key, who.secret_key, job_.settings.compress, job_.settings.encrypt};
}

bool CompanySyncRun::post_batch(UploadWorkspace& workspace, std::size_t index, std::size_t batches,
                                std::size_t vouchers) {
  const PortalReply reply = workspace.post(job_.settings.server_url, ctx_.activity_log);
  ++uploads_;
  tell_(sync_event::BatchUploaded{index, batches, vouchers, reply});
  bool accepted = upload_accepted(reply);
  if (accepted) {
    if (const auto shortfall = stored_fewer_than_sent(reply, vouchers)) {
      log("Vouchers batch " + std::to_string(index + 1) + "/" + std::to_string(batches) +
              " not accepted: " + *shortfall + "; the watermark stays" +
              (resending_ ? kResentBatchNote : ""),
          "error");
      accepted = false;
    }
  }
  if (!accepted) ++uploads_not_accepted_;
  return accepted;
}

PortalReply CompanySyncRun::upload(std::string_view data_type, std::string_view xml,
                                   std::optional<std::string_view> is_first) {
  return send(bundle_of(data_type, xml), is_first);
}

// A spooled reply's upload is built in a spool of its own and sent from there: the same
// bundle and form as the reply held in memory gives, in bounded memory.
PortalReply CompanySyncRun::upload_masters(std::string_view data_type, const MasterReply& reply) {
  if (!reply.is_spooled()) return upload(data_type, reply.text());
  SpooledUpload spooled(ctx_.cfg->file().parent_path(), std::string(data_type) + " upload spool",
                        upload_identity(), data_type);
  reply.for_each_piece([&spooled](std::string_view piece) { spooled.add_xml(piece); });
  spooled.finish({});
  PortalReply result = spooled.post(job_.settings.server_url, ctx_.activity_log);
  ++uploads_;
  if (!upload_accepted(result)) ++uploads_not_accepted_;
  return result;
}

// One company at a time on this PC: two runs exporting the same company at once could clear
// each other's vouchers on the portal (a full export's first batch replaces the history).
FileLock CompanySyncRun::claim_company_sync() const {
  LockWaitBudget* const budget = ctx_.company_lock_budget;
  const auto limit = budget ? budget->left() : ctx_.company_lock_wait;
  const std::filesystem::path lock_file = company_sync_lock_file(ctx_.cfg->file());
  const auto started = std::chrono::steady_clock::now();
  const auto spend = [&] {
    if (budget)
      budget->spend(std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - started));
  };
  bool told = limit.count() == 0;  // a spent budget waits for nothing, so says nothing of it
  const auto acquire = [&]() -> std::optional<FileLock> {
    try {
      return FileLock::acquire_within(lock_file, limit, [&] {
        if (!told) log("Waiting for the other sync on this PC to finish…", "info");
        told = true;
        return stop_requested();
      });
    } catch (const LockWaitTimedOut&) {
      spend();
      // Every company that finds the lock held once the run's bound is spent fails with the
      // same reason as the one that spent it.
      if (budget) throw LockWaitTimedOut(lock_file, budget->total());
      throw;
    }
  };
  std::optional<FileLock> lock = acquire();
  spend();
  if (!lock) throw SyncStopped();
  return std::move(*lock);
}

namespace {

// Far more than Tally's answer for an empty list (an envelope with its header) ever takes.
constexpr std::uint64_t MOST_CHARACTERS_OF_AN_EMPTY_LIST = 64 * 1024;

}  // namespace

struct CompanySyncRun::MasterExport {
  MasterKind kind;
  const char* label;  // "Ledgers" / "Stock"
  const char* data_type;
  const char* records;  // as the portal's counts name them
  SyncStage fetch_stage;
  int fetch_percent;
  SyncStage send_stage;
  int send_percent;
  const char* no_data_line;
  SyncStage done_stage;
  int done_percent;
};

void CompanySyncRun::export_masters(const MasterExport& phase) {
  progress(phase.fetch_stage, phase.fetch_percent);
  const MasterReply reply =
      receive_masters(phase.kind, job_.settings.tally_host, tally_name_, spool_options());
  tell_(sync_event::MastersReceived{phase.label, reply.characters()});
  if (const auto fault = reply.fault()) {
    // Not sent: the portal would take it for the company's whole list. The vouchers go on under
    // their own rule.
    log(std::string(phase.label) + ": Tally's reply cannot be used, not sent: " + *fault, "error");
    ++replies_refused_;
  } else if (reply.has_records()) {
    progress(phase.send_stage, phase.send_percent);
    const PortalReply uploaded = upload_masters(phase.data_type, reply);
    tell_(sync_event::MastersUploaded{phase.label, uploaded});
    if (upload_accepted(uploaded)) {
      if (const auto shortfall = stored_fewer_than_sent(uploaded, std::nullopt, phase.records)) {
        log(std::string(phase.label) + " not accepted: " + *shortfall, "warn");
        ++uploads_not_accepted_;
      }
    }
  } else if (reply.characters() > MOST_CHARACTERS_OF_AN_EMPTY_LIST) {
    // Tally answers for a company without records (or one not open) with a bare envelope; a
    // long reply without one record is something else in the list's place. Not sent, and the
    // company did not sync cleanly.
    log(std::string(phase.label) + ": Tally's reply holds no record in its " +
            format_thousands(reply.characters()) + " characters; not sent",
        "error");
    ++replies_refused_;
  } else {
    tell_(sync_event::NoMasters{phase.no_data_line});
  }
  checkpoint();
  pause_between_phases();
  progress(phase.done_stage, phase.done_percent);
}

void CompanySyncRun::export_ledgers() {
  static const MasterExport kLedgers{MasterKind::ledgers,
                                     "Ledgers",
                                     "ledgers",
                                     "ledgers",
                                     SyncStage::fetching_ledgers,
                                     5,
                                     SyncStage::sending_ledgers,
                                     12,
                                     "No ledger data from Tally",
                                     SyncStage::ledgers_done,
                                     20};
  export_masters(kLedgers);
}

void CompanySyncRun::export_stock() {
  static const MasterExport kStock{MasterKind::stock,
                                   "Stock",
                                   "stock",
                                   "stock items",
                                   SyncStage::fetching_stock,
                                   22,
                                   SyncStage::sending_stock,
                                   28,
                                   "No stock data from Tally (F11 → Enable Inventory)",
                                   SyncStage::stock_done,
                                   35};
  export_masters(kStock);
}

void CompanySyncRun::finish() {
  tell_(sync_event::VouchersDone{any_error_});
  // The watermark only advances when every voucher upload of this run was accepted; otherwise
  // the hold keeps seeding from jumping over the vouchers the portal did not store. A phase that
  // found no voucher proves nothing (a closed company answers so too): its hold stays.
  ctx_.cfg->update([&](Config& cfg) {
    if (any_error_) {
      set_resend_hold(cfg, job_.name, start_);
      return;
    }
    store_company_watermark(cfg, job_.name, max_alterid_seen_);
    if (unblocked_vouchers_)
      set_resend_hold(cfg, job_.name, max_alterid_seen_);
    else if (vouchers_delivered_)
      clear_resend_hold(cfg, job_.name);
    drop_replaced_mark_below(cfg, job_.name, max_alterid_seen_);
  });
  tell_(sync_event::Completed{});
}

}  // namespace orvane::detail
