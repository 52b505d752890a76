#pragma once
// A voucher reply held in memory, cut into batches of its voucher blocks (voucher_blocks.h).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/configuration/agent_defaults.h"
#include "tally/alter_id.h"

namespace orvane {

std::size_t count_vouchers(std::string_view reply);

// The batches of a voucher reply, as views into it: each batch is the reply's header, a run of
// voucher blocks written one after the other, and the footer. The reply must outlive this.
// When the reply holds no more blocks than a batch may, the one batch is the reply unchanged.
class VoucherBatches {
 public:
  std::size_t size() const;                        // number of batches (at least 1)
  std::string text(std::size_t i) const;           // the batch as a complete reply
  std::size_t text_size(std::size_t i) const;      // its length in bytes
  std::size_t voucher_count(std::size_t i) const;  // blocks in batch i
  std::size_t total_vouchers() const;
  // The highest ALTERID that batch i delivers once the portal accepted it, 0 for none: only
  // ALTERIDs inside the batch's voucher blocks count (the portal stores the blocks, nothing
  // around them), and only those below the ALTERIDs of the vouchers the portal stores no block
  // of their own for: one that opens inside another block (the voucher before it not closed by
  // "</VOUCHER>") or after the last block (nothing closes it). Such a voucher without an
  // ALTERID lets none count.
  const AlterId& max_alterid(std::size_t i) const;
  // Whether the reply holds such a voucher: one the portal stores no block of its own for.
  bool has_unblocked_vouchers() const { return has_unblocked_; }

  // Hands the consecutive pieces of batch i (header, blocks, footer) to fn(std::string_view),
  // for a consumer that can take the batch without building its text.
  template <class Fn>
  void for_each_piece(std::size_t i, Fn&& fn) const {
    check_index(i);
    if (whole_) {
      fn(reply_);
      return;
    }
    if (!header().empty()) fn(header());
    for (std::size_t k = 0, n = voucher_count(i); k < n; ++k) fn(block(i, k));
    if (!footer().empty()) fn(footer());
  }

 private:
  friend VoucherBatches split_vouchers_xml(std::string_view, long long);
  struct Span {
    std::size_t begin, end;
  };
  std::string_view header() const;
  std::string_view footer() const;
  std::string_view block(std::size_t batch, std::size_t k) const;
  void check_index(std::size_t i) const;  // throws std::out_of_range
  std::optional<AlterId> lowest_unblocked_alterid() const;
  void find_max_alterids();  // needs blocks_, batch_size_ and whole_

  std::string_view reply_;
  std::vector<Span> blocks_;  // empty when whole_
  // Per batch; one entry for the one batch of a reply without blocks.
  std::vector<AlterId> max_alterids_ = std::vector<AlterId>(1);
  std::size_t block_count_ = 0;
  std::size_t batch_size_ = 1;
  bool whole_ = true;  // one batch: the reply unchanged
  bool has_unblocked_ = false;
};

// Throws std::invalid_argument when batch_size < 1 and the reply holds a voucher block.
VoucherBatches split_vouchers_xml(std::string_view reply,
                                  long long batch_size = DEFAULT_VOUCHER_BATCH_SIZE);

}  // namespace orvane
