#pragma once
// The batches of a voucher reply held in a spool file, cut by the facts scanned while it
// arrived: the same batches, piece for piece, as split_vouchers_xml cuts from the same text.
#include "app/platform/platform_spool_file.h"
#include "tally/voucher_batch_source.h"
#include "tally/voucher_stream_scan.h"

namespace orvane {

class SpooledVoucherBatches final : public VoucherBatchSource {
 public:
  // The spool and the facts must outlive this. Throws std::system_error when the spool cannot
  // be read back (only a reply with vouchers that no block closes is read here).
  SpooledVoucherBatches(const SpoolFile& spool, const VoucherReplyFacts& facts,
                        std::size_t batch_size);

  std::size_t size() const override;
  std::size_t voucher_count(std::size_t i) const override;
  std::size_t total_vouchers() const override { return facts_.blocks.size(); }
  const AlterId& max_alterid(std::size_t i) const override;
  bool has_unblocked_vouchers() const override { return facts_.unblocked_limit.has_value(); }
  // Reads the batch with positioned reads; safe beside other calls with other BatchTexts.
  void read_batch(std::size_t i, BatchText& out) const override;

 private:
  void check_index(std::size_t i) const;
  void find_max_alterids_below_limit();

  const SpoolFile& spool_;
  const VoucherReplyFacts& facts_;
  std::size_t batch_size_;
  bool whole_;  // one batch: the reply unchanged
  std::vector<AlterId> max_alterids_;
};

}  // namespace orvane
