// Voucher blocks: "<VOUCHER" in upper case not followed by a word character, up to the first
// "</VOUCHER>" after it. Counting them and cutting a reply into batches of them.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "tally/reply_scanner.h"
#include "tally/text_search.h"

namespace orvane {
namespace {

constexpr std::string_view kVoucherOpen = "<VOUCHER";
constexpr std::string_view kVoucherClose = "</VOUCHER>";

// Calls on_block(begin, end) for each voucher block, left to right, without overlap.
template <class OnBlock>
void for_each_voucher_block(std::string_view reply, OnBlock&& on_block) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t begin = scan::find_exact(reply, pos, kVoucherOpen);
    if (begin == scan::npos) return;
    const std::size_t name_end = begin + kVoucherOpen.size();
    if (scan::word_byte_at(reply, name_end)) {  // VOUCHERTYPENAME and the like
      pos = name_end;
      continue;
    }
    const std::size_t close = scan::find_exact(reply, name_end, kVoucherClose);
    // Without a closing tag after this opening, none follows any later opening either.
    if (close == scan::npos) return;
    pos = close + kVoucherClose.size();
    on_block(begin, pos);
  }
}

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
  if (batches.whole_) {
    // The reply goes out unchanged; only the count is needed.
    batches.block_count_ = batches.blocks_.size();
    batches.blocks_ = {};
  }
  return batches;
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
