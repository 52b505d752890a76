// The voucher phase of a company sync: incremental or full export, batch uploads, and the
// highest ALTERID that the write rule may store.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "portal/upload_envelope.h"
#include "sync/batch_pipeline.h"
#include "sync/company_sync_run.h"
#include "sync/watermarks.h"
#include "tally/reply_spool.h"
#include "tally/tally_requests.h"

namespace orvane::detail {
namespace {

constexpr int kFullExportTimeout = 1800;

std::string count_text(std::size_t n) {
  return std::to_string(n);
}

}  // namespace

void CompanySyncRun::voucher_phase() {
  const WatermarkReading reading = ctx_.watermark_reading;
  std::optional<AlterId> hold;
  // config.ini's current values: the other run mode may have moved them since this process read
  // the file.
  start_ = ctx_.cfg->update(ctx_.config_file, [&](const Config& cfg) {
    hold = read_resend_hold(cfg, job_.name);
    return read_company_watermark(cfg, job_.name, reading);
  });
  if (hold) {
    start_ = std::max(start_, *hold);
  } else {
    const AlterId portal = read_portal_watermark(job_.portal_watermark);
    if (portal > start_) {
      log("Resuming from portal AlterID watermark " + portal.str() + " (local was " + start_.str() +
              ")",
          "info");
      start_ = portal;
    }
  }
  batch_size_ = parse_voucher_batch_size(ctx_.cfg->agent_value("voucher_batch_size"));
  max_alterid_seen_ = start_;
  any_error_ = false;
  unblocked_vouchers_ = false;
  if (start_.is_zero())
    full_export();
  else
    incremental_export();
}

ReplySpoolOptions CompanySyncRun::spool_options() const {
  ReplySpoolOptions options;
  options.folder = ctx_.config_file.parent_path();
  options.batch_size = static_cast<std::size_t>(batch_size_);
  return options;
}

void CompanySyncRun::report_line_error(const VoucherReply& reply) const {
  const auto line_error = reply.line_error();
  if (line_error) report_.tally_line_error(*line_error);
}

// A reply that holds Tally's error and no voucher says nothing about the company's vouchers:
// taken as an empty history it would clear the portal, taken as "no changes" it would empty the
// resend hold.
void CompanySyncRun::refuse_error_without_vouchers(const VoucherReply& reply,
                                                   std::size_t count) const {
  if (count == 0 && reply.line_error())
    throw std::runtime_error("Tally answered with an error instead of vouchers; nothing sent");
}

void CompanySyncRun::incremental_export() {
  checkpoint();
  progress(SyncStage::checking_changes, 40);
  report_.incremental_export(start_);
  const VoucherReply reply =
      receive_vouchers_by_alterid(job_.settings.tally_host, start_, tally_name_, spool_options());
  report_line_error(reply);
  const VoucherBatchSource& batches = reply.batches();
  note_unblocked_vouchers(batches);
  const std::size_t count = batches.total_vouchers();
  refuse_error_without_vouchers(reply, count);
  if (count > 0) {
    log(count_text(count) + " new/edited voucher(s) found", "info");
    send_voucher_batches(batches, false);
  } else {
    report_.no_changes(start_);
  }
}

void CompanySyncRun::full_export() {
  checkpoint();
  progress(SyncStage::fetching_vouchers, 40);
  report_.full_export();
  const VoucherReply reply = receive_all_vouchers(job_.settings.tally_host, tally_name_,
                                                  kFullExportTimeout, spool_options());
  if (stop_requested()) {
    log("Stopped — data received but NOT sent to server.", "warn");
    throw SyncStopped();
  }
  report_line_error(reply);
  const VoucherBatchSource& batches = reply.batches();
  note_unblocked_vouchers(batches);
  const std::size_t count = batches.total_vouchers();
  refuse_error_without_vouchers(reply, count);
  report_.vouchers_found(count, reply.date_range());
  if (count > 0)
    send_voucher_batches(batches, true);
  else
    send_empty_history(reply.whole_text());
}

// Stored before the first voucher upload of the phase and emptied only after a phase without
// errors: a run killed between two batches leaves it behind, so that the next run neither starts
// past the vouchers the portal never stored nor is seeded from the portal's highest ALTERID.
void CompanySyncRun::store_resend_hold() {
  if (hold_stored_) return;
  ctx_.cfg->update(ctx_.config_file, [&](Config& cfg) { set_resend_hold(cfg, job_.name, start_); });
  hold_stored_ = true;
}

// Vouchers that no "</VOUCHER>" closes are not stored by the portal, while the portal's record
// may still take a higher ALTERID from the blocks around them; the phase keeps the resend hold
// so that seeding cannot jump over them.
void CompanySyncRun::note_unblocked_vouchers(const VoucherBatchSource& batches) {
  if (!batches.has_unblocked_vouchers()) return;
  unblocked_vouchers_ = true;
  log("Tally's reply holds voucher text that no </VOUCHER> closes: the portal stores none of it, "
      "so the watermark stays below its AlterID",
      "warn");
}

bool CompanySyncRun::listed_open_in_tally() const {
  return lists_company(parse_companies(fetch_companies(job_.settings.tally_host)), job_.name);
}

void CompanySyncRun::send_empty_history(std::string_view reply) {
  // A company that is not open in Tally answers with an empty history too. Sent as the whole
  // history it would clear the portal's vouchers; the hold and the watermark must then stay
  // where they are and the company counts as failed.
  if (!job_.name.empty() && !listed_open_in_tally()) {
    log("No vouchers from Tally and Tally does not list the company as open — nothing sent, the "
        "portal keeps its vouchers",
        "warn");
    throw std::runtime_error("company not open in Tally; its empty voucher history was not sent");
  }
  report_.empty_history();
  store_resend_hold();
  const PortalReply result = upload("vouchers", reply, "1");
  report_.empty_history_uploaded(result);
  if (!upload_accepted(result)) any_error_ = true;
}

void CompanySyncRun::send_voucher_batches(const VoucherBatchSource& batches,
                                          bool is_first_batch_clears) {
  const std::size_t n = batches.size();
  const std::size_t total = batches.total_vouchers();
  report_.batches_planned(n, batch_size_, total);
  store_resend_hold();
  std::size_t sent = 0;
  AlterId delivered;
  // Two sets of buffers, reused from batch to batch: the worker fills one while the other's
  // upload waits for the portal.
  BatchText texts[2];
  UploadWorkspace workspaces[2];
  const UploadIdentity who = upload_identity();
  const auto prepare = [&](std::size_t i) {
    return [&, i] {
      batches.read_batch(i, texts[i % 2]);
      const std::string is_first = is_first_batch_clears && i == 0 ? "1" : "0";
      workspaces[i % 2].prepare(who, "vouchers", texts[i % 2].pieces, {{"is_first", is_first}});
    };
  };
  PrepareAhead ahead;  // after the buffers: it is gone (its job done) before they are
  ahead.start(prepare(0));
  for (std::size_t i = 0; i < n; ++i) {
    if (stop_requested()) {
      log("Stopped after batch " + count_text(i) + "/" + count_text(n) +
              " — watermark NOT advanced.",
          "warn");
      any_error_ = true;
      return;
    }
    const std::size_t bn = batches.voucher_count(i);
    sent += bn;
    report_.progress(
        {SyncStage::sending_vouchers, 40 + static_cast<int>(50 * (i + 1) / n), sent, total});
    ahead.wait();
    if (i + 1 < n) ahead.start(prepare(i + 1));
    const PortalReply result = post(workspaces[i % 2]);
    report_.batch_uploaded(i, n, bn, result);
    const bool accepted = upload_accepted(result);
    if (!accepted)
      any_error_ = true;
    else
      delivered = std::max(delivered, batches.max_alterid(i));
  }
  // The watermark is the highest ALTERID among the voucher blocks the portal accepted; an
  // ALTERID anywhere else in the reply belongs to no voucher the portal stored.
  if (!any_error_) max_alterid_seen_ = std::max(max_alterid_seen_, delivered);
}

}  // namespace orvane::detail
