// The voucher phase of a company sync: incremental or full export, batch uploads, and the
// highest ALTERID that the write rule may store.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "portal/upload_envelope.h"
#include "sync/batch_pipeline.h"
#include "sync/company_sync_run.h"
#include "sync/watermark_key.h"
#include "sync/watermarks.h"
#include "tally/company_list_scanner.h"
#include "tally/reply_check.h"
#include "tally/reply_spool.h"
#include "tally/tally_requests.h"

namespace orvane::detail {
namespace {

constexpr int kFullExportTimeout = 1800;

}  // namespace

void CompanySyncRun::voucher_phase() {
  if (!job_.settings.voucher_batch_size_fault.empty())
    throw std::runtime_error(job_.settings.voucher_batch_size_fault);
  batch_size_ = job_.settings.voucher_batch_size;
  portal_highest_ = read_portal_watermark(job_.portal_watermark);
  choose_start();
  if (!start_.is_zero() && tally_went_back()) hold_for_whole_history();
  max_alterid_seen_ = start_;
  any_error_ = false;
  vouchers_delivered_ = false;
  unblocked_vouchers_ = false;
  if (start_.is_zero())
    full_export();
  else
    incremental_export();
}

namespace {

// What choose_start found in config.ini, and what it changed there.
struct StartReading {
  StoredVoucherState stored;
  std::optional<KeySharer> clash;  // the active company the keys are bound to
  bool restarted = false;          // bound anew with nothing delivered
};

std::optional<KeySharer> sharer_with_id(const std::vector<KeySharer>& sharers,
                                        std::string_view company_id) {
  for (const KeySharer& sharer : sharers)
    if (sharer.company_id == company_id) return sharer;
  return std::nullopt;
}

std::string in_quotes(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

}  // namespace

// A state recorded before the company_id was (an upgraded config.ini) is this portal company's
// unless the portal's record says otherwise: a highest ALTERID below it (a company deleted on
// the portal and added again shows none) means the portal lost what the state claims.
bool CompanySyncRun::portal_lacks_unbound_state(const StoredVoucherState& stored) const {
  if (stored.bound || job_.name.empty() || job_.credentials.uid.empty()) return false;
  const AlterId claimed = std::max(stored.watermark, stored.hold.value_or(AlterId{}));
  return !claimed.is_zero() && portal_highest_ < claimed;
}

void CompanySyncRun::choose_start() {
  const std::string& company_id = job_.credentials.uid;
  // config.ini's current values: the other run mode may have moved them since this process read
  // the file. A change of the portal company behind the name is settled at once, with the hold
  // of a full export where nothing of this company is known to be delivered; otherwise the
  // company_id is recorded with the first change the phase makes (the resend hold), so that a
  // run without changes writes nothing.
  const StartReading reading = ctx_.cfg->update([&](Config& cfg) {
    StartReading r;
    r.stored = read_voucher_state(cfg, job_.name, company_id, ctx_.policy.watermark_reading);
    const StoredVoucherState& stored = r.stored;
    if (stored.earned_for) r.clash = sharer_with_id(job_.key_sharers, *stored.earned_for);
    if (r.clash) return r;
    if (stored.earned_for || portal_lacks_unbound_state(stored)) {
      restart_voucher_state(cfg, job_.name, company_id);
      r.restarted = true;
    } else if (stored.moved_from) {
      move_voucher_state(cfg, job_.name, company_id, stored);
    } else if (!stored.bound && !job_.key_sharers.empty()) {
      // The first of two companies sharing the keys to get here keeps them.
      bind_voucher_state(cfg, job_.name, company_id);
    }
    return r;
  });
  const StoredVoucherState& stored = reading.stored;
  if (reading.clash)
    throw std::runtime_error(
        "the portal's companies " + in_quotes(job_.name) + " (company_id " + company_id + ") and " +
        in_quotes(reading.clash->name) + " (company_id " + reading.clash->company_id +
        ") have names that differ only in letter case, and config.ini keeps one voucher watermark "
        "for both; it is " +
        reading.clash->company_id +
        "'s, so this company's vouchers are not synced until one of the two is renamed");
  if (stored.earned_for)
    log("The portal's company_id is now " + company_id + " (the watermark was earned for " +
            *stored.earned_for +
            "): the company was added anew on the portal, so its whole voucher history is sent",
        "warn");
  else if (reading.restarted)
    log("config.ini holds AlterID " +
            std::max(stored.watermark, stored.hold.value_or(AlterId{})).str() +
            " for this company from before it recorded the portal company, and the portal's "
            "record holds " +
            (portal_highest_.is_zero() ? std::string("none") : portal_highest_.str()) +
            ": the company was added anew on the portal, so its whole voucher history is sent",
        "warn");
  else if (stored.moved_from)
    log("config.ini kept the voucher state of company_id " + company_id + " under another name (" +
            std::string(WATERMARK_KEY_BASE) + *stored.moved_from +
            "): the company was renamed, and its state goes on under the new name",
        "info");
  if (reading.restarted) {
    start_ = AlterId{};
    return;
  }
  resending_ = stored.hold.has_value();
  const VoucherStart start =
      voucher_start(stored, ctx_.policy.seeds_at_voucher_phase ? portal_highest_ : AlterId{});
  if (start.seeded)
    log("Resuming from portal AlterID watermark " + start.value.str() + " (local was " +
            stored.watermark.str() + ")",
        "info");
  start_ = start.value;
}

bool CompanySyncRun::tally_went_back() const {
  std::optional<AlterId> highest;
  std::string why;
  try {
    const std::string reply = fetch_company_voucher_alterid(job_.settings.tally_host, tally_name_);
    if (const auto fault = reply_fault(reply))
      why = *fault;
    else if (!(highest = company_voucher_alterid(reply, job_.name)) || highest->beyond_tally())
      why = "its reply gives no highest voucher AlterID for the company";
  } catch (const TallyError& e) {
    why = e.what();
  }
  if (!highest || highest->beyond_tally()) {
    log("Could not ask Tally for its highest voucher AlterID (" + why +
            "); a restore of Tally's data from an older backup would go unnoticed in this run",
        "warn");
    return false;
  }
  if (!(*highest < start_)) return false;
  log("Tally's highest voucher AlterID is " + highest->str() + ", below the watermark " +
          start_.str() +
          ": Tally's data was restored from an older backup or replaced, so the whole voucher "
          "history is sent again",
      "warn");
  return true;
}

// Tally's ALTERIDs climb again from where the backup left them: once they pass the old
// watermark, nothing would show that the vouchers between were never sent. So the watermark is
// lowered to nothing and the hold of a full export stored at once: a run that fails or is killed
// before delivering the whole history leaves it to the next run.
void CompanySyncRun::hold_for_whole_history() {
  start_ = AlterId{};
  ctx_.cfg->update([&](Config& cfg) {
    bind_voucher_state(cfg, job_.name, job_.credentials.uid);
    store_company_watermark(cfg, job_.name, start_);
    set_resend_hold(cfg, job_.name, start_);
  });
}

ReplySpoolOptions CompanySyncRun::spool_options() const {
  ReplySpoolOptions options;
  options.folder = ctx_.cfg->file().parent_path();
  options.threshold = ctx_.spool_threshold;
  options.batch_size = static_cast<std::size_t>(batch_size_);
  return options;
}

void CompanySyncRun::refuse_unusable(const VoucherReply& reply) const {
  if (const auto fault = reply.fault())
    throw std::runtime_error("Tally's voucher reply cannot be used: " + *fault +
                             "; nothing sent, the watermark stays where it was");
  const VoucherBatchSource& batches = reply.batches();
  for (std::size_t i = 0; i < batches.size(); ++i) {
    if (batches.max_alterid(i).beyond_tally())
      throw std::runtime_error("Tally's voucher reply holds AlterID " +
                               batches.max_alterid(i).str() +
                               ", beyond any AlterID Tally can hold; nothing sent");
  }
}

void CompanySyncRun::incremental_export() {
  checkpoint();
  progress(SyncStage::checking_changes, 40);
  tell_(sync_event::IncrementalExport{start_});
  const VoucherReply reply =
      receive_vouchers_by_alterid(job_.settings.tally_host, start_, tally_name_, spool_options());
  refuse_unusable(reply);
  const VoucherBatchSource& batches = reply.batches();
  note_unblocked_vouchers(batches);
  const std::size_t count = batches.total_vouchers();
  if (count > 0) {
    log(std::to_string(count) + " new/edited voucher(s) found", "info");
    send_voucher_batches(batches, false);
  } else {
    tell_(sync_event::NoChanges{start_});
    progress(SyncStage::no_changes, 90);
  }
}

void CompanySyncRun::full_export() {
  checkpoint();
  progress(SyncStage::fetching_vouchers, 40);
  tell_(sync_event::FullExport{});
  const VoucherReply reply = receive_all_vouchers(job_.settings.tally_host, tally_name_,
                                                  kFullExportTimeout, spool_options());
  if (stop_requested()) {
    log("Stopped — data received but NOT sent to server.", "warn");
    throw SyncStopped();
  }
  refuse_unusable(reply);
  const VoucherBatchSource& batches = reply.batches();
  note_unblocked_vouchers(batches);
  const std::size_t count = batches.total_vouchers();
  tell_(sync_event::VouchersFound{count, reply.date_range()});
  if (count > 0)
    send_voucher_batches(batches, true);
  else
    send_empty_history(reply.whole_text());
}

// Stored before the first voucher upload of the phase and emptied only after a phase without
// errors: a run killed between two batches leaves it behind, so that the next run neither starts
// past the vouchers the portal never stored nor is seeded from the portal's highest ALTERID. An
// upload that replaces the portal's history also marks the portal's highest ALTERID as no
// evidence from now on: the portal keeps it when it clears.
void CompanySyncRun::store_resend_hold(bool replaces_history) {
  if (hold_stored_) return;
  ctx_.cfg->update([&](Config& cfg) {
    bind_voucher_state(cfg, job_.name, job_.credentials.uid);
    set_resend_hold(cfg, job_.name, start_);
    if (replaces_history) note_history_replaced(cfg, job_.name, portal_highest_);
  });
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
  const std::vector<TallyCompany> open = parse_companies(fetch_companies(job_.settings.tally_host));
  return job_.name.empty() ? !open.empty() : lists_company(open, job_.name);
}

void CompanySyncRun::send_empty_history(std::string_view reply) {
  // A company that is not open in Tally answers with an empty history too. Sent as the whole
  // history it would clear the portal's vouchers; the hold and the watermark must then stay
  // where they are and the company counts as failed.
  if (!listed_open_in_tally()) {
    log("No vouchers from Tally and Tally does not list the company as open — nothing sent, the "
        "portal keeps its vouchers",
        "warn");
    throw std::runtime_error("company not open in Tally; its empty voucher history was not sent");
  }
  tell_(sync_event::EmptyHistory{});
  store_resend_hold(true);
  const PortalReply result = upload("vouchers", reply, "1");
  tell_(sync_event::EmptyHistoryUploaded{result});
  if (upload_accepted(result))
    vouchers_delivered_ = true;
  else
    any_error_ = true;
}

void CompanySyncRun::send_voucher_batches(const VoucherBatchSource& batches,
                                          bool is_first_batch_clears) {
  const std::size_t n = batches.size();
  const std::size_t total = batches.total_vouchers();
  tell_(sync_event::BatchesPlanned{n, batch_size_, total});
  store_resend_hold(is_first_batch_clears);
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
      log("Stopped after batch " + std::to_string(i) + "/" + std::to_string(n) +
              " — watermark NOT advanced.",
          "warn");
      any_error_ = true;
      return;
    }
    const std::size_t bn = batches.voucher_count(i);
    sent += bn;
    progress({SyncStage::sending_vouchers, 40 + static_cast<int>(50 * (i + 1) / n), sent, total});
    ahead.wait();
    if (i + 1 < n) ahead.start(prepare(i + 1));
    if (post_batch(workspaces[i % 2], i, n, bn))
      delivered = std::max(delivered, batches.max_alterid(i));
    else
      any_error_ = true;
  }
  // The watermark is the highest ALTERID among the voucher blocks the portal accepted; an
  // ALTERID anywhere else in the reply belongs to no voucher the portal stored.
  if (!any_error_) {
    max_alterid_seen_ = std::max(max_alterid_seen_, delivered);
    vouchers_delivered_ = true;
  }
}

}  // namespace orvane::detail
