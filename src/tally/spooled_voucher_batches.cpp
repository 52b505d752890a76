/*
 * Cuts a spooled reply into batches by the block offsets in its facts. A batch is normally the
 * reply's header, a run of at most batch_size_ blocks and the reply's footer; when all blocks fit
 * in one batch, the reply is given whole instead. The highest ALTERID of each batch is settled in
 * the constructor, so later calls only look it up.
 */
#include "tally/spooled_voucher_batches.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace orvane {

SpooledVoucherBatches::SpooledVoucherBatches(const SpoolFile& spool, const VoucherReplyFacts& facts,
                                             std::size_t batch_size)
    : spool_(spool),
      facts_(facts),
      batch_size_(std::max<std::size_t>(batch_size, 1)),
      whole_(facts.blocks.size() <= batch_size_) {
  max_alterids_ = facts.batch_max_alterids;
  // There must be one entry per batch, even for a reply without blocks, which still counts as one
  // whole batch. size() relies on batch_size_ and whole_ being set already.
  max_alterids_.resize(size());
  if (facts.unblocked_limit) find_max_alterids_below_limit();
}

// Rare: the limit is known only once the whole reply was seen, so the blocks are read again.
void SpooledVoucherBatches::find_max_alterids_below_limit() {
  // The loop only ever raises a value, so scanned maxima at or above the limit would survive if
  // they were not cleared first.
  std::fill(max_alterids_.begin(), max_alterids_.end(), AlterId());
  std::string block;
  for (std::size_t k = 0; k < facts_.blocks.size(); ++k) {
    const VoucherBlockSpan& span = facts_.blocks[k];
    block.resize(static_cast<std::size_t>(span.end - span.begin));
    spool_.read_at(span.begin, block.data(), block.size());
    AlterId id = extract_max_alterid_below(block, *facts_.unblocked_limit);
    // With 100 blocks per batch, block 250 counts towards batch 2.
    AlterId& highest = max_alterids_[whole_ ? 0 : k / batch_size_];
    if (id > highest) highest = std::move(id);
  }
}

std::size_t SpooledVoucherBatches::size() const {
  // Rounds up: 250 blocks at 100 per batch give 349 / 100 = 3 batches, the last holding 50.
  return whole_ ? 1 : (facts_.blocks.size() + batch_size_ - 1) / batch_size_;
}

void SpooledVoucherBatches::check_index(std::size_t i) const {
  if (i >= size())
    throw std::out_of_range("voucher batch " + std::to_string(i) + " of " + std::to_string(size()));
}

std::size_t SpooledVoucherBatches::voucher_count(std::size_t i) const {
  check_index(i);
  if (whole_) return facts_.blocks.size();
  return std::min(batch_size_, facts_.blocks.size() - i * batch_size_);
}

const AlterId& SpooledVoucherBatches::max_alterid(std::size_t i) const {
  check_index(i);
  return max_alterids_[i];
}

void SpooledVoucherBatches::read_batch(std::size_t i, BatchText& out) const {
  check_index(i);
  out.pieces.clear();
  if (whole_) {
    const auto size = static_cast<std::size_t>(facts_.size);
    char* bytes = out.room(size);
    spool_.read_at(0, bytes, size);
    out.pieces.emplace_back(bytes, size);
    return;
  }
  // Header, the run of blocks from the first one's start to the last one's end (the text
  // between blocks is read but left out of the pieces), footer.
  const std::size_t first = i * batch_size_;
  // voucher_count is at least 1 here, since a valid index in a reply that is not whole has a
  // block, so this cannot wrap.
  const std::size_t last = first + voucher_count(i) - 1;
  // The header ends at the first block of the reply, not of this batch, and the footer likewise
  // starts after the reply's last block.
  const auto header = static_cast<std::size_t>(facts_.blocks.front().begin);
  const std::uint64_t run_begin = facts_.blocks[first].begin;
  const auto run = static_cast<std::size_t>(facts_.blocks[last].end - run_begin);
  const std::uint64_t footer_begin = facts_.blocks.back().end;
  const auto footer = static_cast<std::size_t>(facts_.size - footer_begin);
  char* bytes = out.room(header + run + footer);
  spool_.read_at(0, bytes, header);
  spool_.read_at(run_begin, bytes + header, run);
  spool_.read_at(footer_begin, bytes + header + run, footer);
  if (header > 0) out.pieces.emplace_back(bytes, header);
  for (std::size_t k = first; k <= last; ++k) {
    const VoucherBlockSpan& span = facts_.blocks[k];
    // File offsets become buffer offsets: with a header of 50 bytes and a run starting at 1000, a
    // block at 1200 lies at 250.
    out.pieces.emplace_back(bytes + header + (span.begin - run_begin), span.end - span.begin);
  }
  if (footer > 0) out.pieces.emplace_back(bytes + header + run, footer);
}

}  // namespace orvane
