#pragma once
// Internal to the company sync: the state of one run and its phases.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/platform/platform_file_lock.h"
#include "portal/portal_reply.h"
#include "portal/upload_envelope.h"
#include "sync/company_sync.h"
#include "sync/watermarks.h"
#include "tally/alter_id.h"
#include "tally/master_reply.h"
#include "tally/reply_scanner.h"
#include "tally/reply_spool.h"

namespace orvane::detail {

// The user's Stop, taken at a checkpoint that abandons the company.
class SyncStopped : public std::runtime_error {
 public:
  SyncStopped() : std::runtime_error("Stopped") {}
};

class CompanySyncRun {
 public:
  CompanySyncRun(const CompanySyncContext& context, const CompanySyncJob& job,
                 const CompanySyncEvents& tell);

  // Steps of the procedure; each throws on failure, the guard is the caller's.
  // Waits until no other process (or thread) syncs a company on this PC, at most for the
  // context's company_lock_wait (then LockWaitTimedOut); SyncStopped when the user stops while
  // it waits.
  FileLock claim_company_sync() const;
  void export_ledgers();
  void export_stock();
  void voucher_phase();
  void finish();

  void log(std::string msg, std::string_view tag) const {
    tell_(sync_event::Note{std::move(msg), tag});
  }
  void progress(const SyncProgress& progress) const { tell_(sync_event::Stage{progress}); }
  void progress(SyncStage stage, int percent) const { progress({stage, percent}); }
  void checkpoint() const;
  bool stop_requested() const;
  int uploads() const { return uploads_; }
  int uploads_not_accepted() const { return uploads_not_accepted_; }
  int replies_refused() const { return replies_refused_; }

 private:
  struct MasterExport;  // ledgers or stock items
  void export_masters(const MasterExport& phase);

  // The start value from config.ini's state for this portal company and, in a headless run, the
  // portal's record.
  void choose_start();
  bool portal_lacks_unbound_state(const StoredVoucherState& stored) const;
  // Whether Tally's highest voucher ALTERID for the company is below the start value: its data
  // was restored from an older backup (or replaced), and ALTERIDs were given out again.
  bool tally_went_back() const;
  void hold_for_whole_history();
  void incremental_export();
  void full_export();
  ReplySpoolOptions spool_options() const;
  // Throws when the reply is no complete export of Tally's, or holds an ALTERID no Tally can
  // hold: nothing of it is sent and the watermark and the hold stay where they are.
  void refuse_unusable(const VoucherReply& reply) const;
  void send_voucher_batches(const VoucherBatchSource& batches, bool is_first_batch_clears);
  void send_empty_history(std::string_view reply);
  // Before the first voucher upload of the phase; `replaces_history` for an upload that replaces
  // the company's vouchers on the portal.
  void store_resend_hold(bool replaces_history);
  void note_unblocked_vouchers(const VoucherBatchSource& batches);
  // Whether Tally's company list, asked now, holds the company (any company, for the unnamed
  // one); it lists open companies only.
  bool listed_open_in_tally() const;
  std::string bundle_of(std::string_view data_type, std::string_view xml) const;
  // Posts one bundle and counts it, and whether it was accepted; `is_first` adds that form field
  // when given.
  PortalReply send(std::string bundle, std::optional<std::string_view> is_first);
  UploadIdentity upload_identity() const;
  // Posts a batch of `vouchers` its workspace prepared, and counts it as send does; a batch
  // counts as accepted only when the portal also stored every voucher it was sent.
  bool post_batch(UploadWorkspace& workspace, std::size_t index, std::size_t batches,
                  std::size_t vouchers);
  // Uploads a ledger or stock reply, from its spool when it was spooled.
  PortalReply upload_masters(std::string_view data_type, const MasterReply& reply);
  // Uploads one text; `is_first` adds that form field when given.
  PortalReply upload(std::string_view data_type, std::string_view xml,
                     std::optional<std::string_view> is_first = std::nullopt);

  const CompanySyncContext& ctx_;
  const CompanySyncJob& job_;
  const CompanySyncEvents& tell_;
  // The name Tally knows the company by: the portal reports names as Tally's company list wrote
  // them, character references included, and Tally resolves a request's references only once.
  std::string tally_name_;

  AlterId start_;
  // The portal's highest ALTERID for the company as its record gave it.
  AlterId portal_highest_;
  bool hold_stored_ = false;
  // The phase started from a resend hold: its batches hold vouchers sent before.
  bool resending_ = false;
  AlterId max_alterid_seen_;
  long long batch_size_ = DEFAULT_VOUCHER_BATCH_SIZE;
  bool any_error_ = false;
  // Every voucher of the phase's reply reached the portal (or its empty history did): only then
  // may a resend hold go. A reply without vouchers proves nothing.
  bool vouchers_delivered_ = false;
  // The reply held vouchers the portal stores no block for; the resend hold stays.
  bool unblocked_vouchers_ = false;
  int uploads_ = 0;
  int uploads_not_accepted_ = 0;
  int replies_refused_ = 0;
};

}  // namespace orvane::detail
