#pragma once
// Internal to the company sync: the state of one run and its phases.
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/platform_file_lock.h"
#include "portal/portal_reply.h"
#include "portal/upload_envelope.h"
#include "sync/company_sync.h"
#include "tally/alter_id.h"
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
                 CompanySyncReporter& reporter);

  // Steps of the procedure; each throws on failure, the guard is the caller's.
  // Waits until no other process (or thread) syncs a company on this PC, at most for the
  // context's company_lock_wait (then LockWaitTimedOut); SyncStopped when the user stops while
  // it waits.
  FileLock claim_company_sync() const;
  void export_ledgers();
  void export_stock();
  void voucher_phase();
  void finish();

  void log(std::string_view msg, std::string_view tag) const { report_.log(msg, tag); }
  void progress(SyncStage stage, int percent) const { report_.progress({stage, percent}); }
  void checkpoint() const;
  bool stop_requested() const;
  void pause() const;
  int uploads() const { return uploads_; }
  int uploads_not_accepted() const { return uploads_not_accepted_; }

 private:
  struct MasterExport;  // ledgers or stock items
  void export_masters(const MasterExport& phase);

  void incremental_export();
  void full_export();
  ReplySpoolOptions spool_options() const;
  void report_line_error(const VoucherReply& reply) const;
  void refuse_error_without_vouchers(const VoucherReply& reply, std::size_t count) const;
  void send_voucher_batches(const VoucherBatchSource& batches, bool is_first_batch_clears);
  void send_empty_history(std::string_view reply);
  void store_resend_hold();
  void note_unblocked_vouchers(const VoucherBatchSource& batches);
  // Whether Tally's company list, asked now, holds the company; it lists open companies only.
  bool listed_open_in_tally() const;
  std::string bundle_of(std::string_view data_type, std::string_view xml) const;
  std::string bundle_of(std::string_view data_type,
                        std::span<const std::string_view> xml_pieces) const;
  // Posts one bundle and counts it, and whether it was accepted; `is_first` adds that form field
  // when given.
  PortalReply send(std::string bundle, std::optional<std::string_view> is_first);
  UploadIdentity upload_identity() const;
  // Posts an upload its workspace prepared, and counts it as send does.
  PortalReply post(UploadWorkspace& workspace);
  // Uploads one text; `is_first` adds that form field when given.
  PortalReply upload(std::string_view data_type, std::string_view xml,
                     std::optional<std::string_view> is_first = std::nullopt);

  const CompanySyncContext& ctx_;
  const CompanySyncJob& job_;
  CompanySyncReporter& report_;
  // The name Tally knows the company by: the portal reports names as Tally's company list wrote
  // them, character references included, and Tally resolves a request's references only once.
  std::string tally_name_;

  AlterId start_;
  bool hold_stored_ = false;
  AlterId max_alterid_seen_;
  long long batch_size_ = DEFAULT_VOUCHER_BATCH_SIZE;
  bool any_error_ = false;
  // The reply held vouchers the portal stores no block for; the resend hold stays.
  bool unblocked_vouchers_ = false;
  int uploads_ = 0;
  int uploads_not_accepted_ = 0;
};

}  // namespace orvane::detail
