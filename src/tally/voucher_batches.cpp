// Voucher blocks: "<VOUCHER" in upper case not followed by a word character, up to the first
// "</VOUCHER>" after it, as the portal finds them. Counting them, cutting a reply into batches
// of them, and the highest ALTERID each batch delivers.
#include "tally/voucher_batches.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "tally/reply_scanner.h"
#include "tally/text_search.h"
#include "tally/voucher_blocks.h"

namespace orvane {
namespace {

using scan::for_each_voucher_block;
using scan::next_voucher_opening;
constexpr std::string_view kVoucherOpen = scan::VOUCHER_OPEN;

}  // namespace

std::size_t count_vouchers(std::string_view reply) {
  std::size_t count = 0;
  for_each_voucher_block(reply, [&](std::size_t, std::size_t) { ++count; });
  return count;
}

VoucherBatches split_vouchers_xml(std::string_view reply, long long batch_size) {
  VoucherBatches batches;
  batches.reply_ = reply;
  for_each_voucher_block(reply, [&](std::size_t begin, std::size_t end) {
    batches.blocks_.push_back({begin, end});
  });
  if (batches.blocks_.empty()) return batches;
  if (batch_size < 1)
    throw std::invalid_argument("voucher batch size must be at least 1, got " +
                                std::to_string(batch_size));
  batches.batch_size_ = static_cast<std::size_t>(batch_size);
  batches.whole_ = batches.blocks_.size() <= batches.batch_size_;
  batches.find_max_alterids();
  if (batches.whole_) {
    // The reply goes out unchanged; only the count is needed.
    batches.block_count_ = batches.blocks_.size();
    batches.blocks_ = {};
  }
  return batches;
}

// The portal stores each block by the voucher that opens it. A voucher opening inside a block,
// or after the last one, is stored by no block of its own; the watermark must stay below its
// ALTERID, and it holds the watermark where it is when it shows none.
std::optional<AlterId> VoucherBatches::lowest_unblocked_alterid() const {
  std::optional<AlterId> lowest;
  const auto take = [&](std::size_t begin, std::size_t end) {
    AlterId id = extract_min_alterid(reply_.substr(begin, end - begin)).value_or(AlterId());
    if (!lowest || id < *lowest) lowest = std::move(id);
  };
  for (const Span& block : blocks_) {
    const std::size_t inner = next_voucher_opening(reply_, block.begin + kVoucherOpen.size());
    if (inner < block.end) take(inner, block.end);
  }
  const std::size_t after = next_voucher_opening(reply_, blocks_.back().end);
  if (after != scan::npos) take(after, reply_.size());
  return lowest;
}

void VoucherBatches::find_max_alterids() {
  const std::optional<AlterId> limit = lowest_unblocked_alterid();
  has_unblocked_ = limit.has_value();
  const std::size_t per_batch = whole_ ? blocks_.size() : batch_size_;
  max_alterids_.assign(size(), AlterId());
  for (std::size_t k = 0; k < blocks_.size(); ++k) {
    const std::string_view block =
        reply_.substr(blocks_[k].begin, blocks_[k].end - blocks_[k].begin);
    AlterId id = limit ? extract_max_alterid_below(block, *limit) : extract_max_alterid(block);
    AlterId& highest = max_alterids_[k / per_batch];
    if (id > highest) highest = std::move(id);
  }
}

const AlterId& VoucherBatches::max_alterid(std::size_t i) const {
  check_index(i);
  return max_alterids_[i];
}

std::size_t VoucherBatches::total_vouchers() const {
  return whole_ ? block_count_ : blocks_.size();
}

std::size_t VoucherBatches::size() const {
  return whole_ ? 1 : (blocks_.size() + batch_size_ - 1) / batch_size_;
}

std::size_t VoucherBatches::voucher_count(std::size_t i) const {
  check_index(i);
  if (whole_) return block_count_;
  return std::min(batch_size_, blocks_.size() - i * batch_size_);
}

// header(), footer() and block() serve only batches cut from blocks (not whole_).
std::string_view VoucherBatches::header() const {
  return reply_.substr(0, blocks_.front().begin);
}

std::string_view VoucherBatches::footer() const {
  return reply_.substr(blocks_.back().end);
}

std::string_view VoucherBatches::block(std::size_t i, std::size_t k) const {
  const Span& span = blocks_[i * batch_size_ + k];
  return reply_.substr(span.begin, span.end - span.begin);
}

std::size_t VoucherBatches::text_size(std::size_t i) const {
  std::size_t size = 0;
  for_each_piece(i, [&](std::string_view piece) { size += piece.size(); });
  return size;
}

std::string VoucherBatches::text(std::size_t i) const {
  std::string out;
  out.reserve(text_size(i));
  for_each_piece(i, [&](std::string_view piece) { out.append(piece); });
  return out;
}

void VoucherBatches::check_index(std::size_t i) const {
  if (i >= size())
    throw std::out_of_range("voucher batch " + std::to_string(i) + " of " + std::to_string(size()));
}

}  // namespace orvane
