#pragma once
// The batches of a voucher reply as the voucher phase takes them, whether the reply is held in
// memory or in a spool file: counts, the highest ALTERID each batch delivers, and each batch's
// text as consecutive pieces.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "tally/alter_id.h"
#include "tally/reply_scanner.h"
#include "tally/voucher_batches.h"

namespace orvane {

// Batch i's text as consecutive pieces, and the bytes they were read into. Kept from batch to
// batch, so that the buffer's pages are reused rather than faulted in anew.
struct BatchText {
  std::vector<std::string_view> pieces;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  // Room for n bytes; what it held before is gone.
  char* room(std::size_t n) {
    if (n > capacity) {
      buffer.reset();
      buffer.reset(new char[n]);
      capacity = n;
    }
    return buffer.get();
  }
};

class VoucherBatchSource {
 public:
  virtual ~VoucherBatchSource() = default;
  virtual std::size_t size() const = 0;  // number of batches (at least 1)
  virtual std::size_t voucher_count(std::size_t i) const = 0;
  virtual std::size_t total_vouchers() const = 0;
  // As VoucherBatches::max_alterid.
  virtual const AlterId& max_alterid(std::size_t i) const = 0;
  virtual bool has_unblocked_vouchers() const = 0;
  // Fills `out` with batch i's pieces. May be called from another thread than the one that
  // made the source, one call per BatchText at a time.
  virtual void read_batch(std::size_t i, BatchText& out) const = 0;
};

// The batches of a reply held in memory: the pieces are views into the reply.
class InMemoryVoucherBatches final : public VoucherBatchSource {
 public:
  explicit InMemoryVoucherBatches(VoucherBatches batches) : batches_(std::move(batches)) {}
  std::size_t size() const override { return batches_.size(); }
  std::size_t voucher_count(std::size_t i) const override { return batches_.voucher_count(i); }
  std::size_t total_vouchers() const override { return batches_.total_vouchers(); }
  const AlterId& max_alterid(std::size_t i) const override { return batches_.max_alterid(i); }
  bool has_unblocked_vouchers() const override { return batches_.has_unblocked_vouchers(); }
  void read_batch(std::size_t i, BatchText& out) const override {
    out.pieces.clear();
    batches_.for_each_piece(i, [&out](std::string_view piece) { out.pieces.push_back(piece); });
  }

 private:
  VoucherBatches batches_;
};

}  // namespace orvane
