// Windows are cut right after a "</VOUCHER>". At such a point the block scan is between
// blocks (inside a block the first "</VOUCHER>" ends it, outside one it is stray), and no tag
// the scan looks for can straddle the cut: each ends with the only ">" it holds.
#include "tally/voucher_stream_scan.h"

#include <algorithm>
#include <stdexcept>

#include "app/text_utils.h"
#include "tally/element_finder.h"
#include "tally/reply_check.h"
#include "tally/reply_scanner.h"
#include "tally/voucher_blocks.h"

namespace orvane {
namespace {

// 200 characters of at most 4 bytes, and more: the message of an unclosed LINEERROR.
constexpr std::size_t kHeadBytes = std::max<std::size_t>(REPLY_END_BYTES, 1024);
// Text past this cap is dropped, but the search for the closing tag goes on, so the state still
// reaches closed.
constexpr std::size_t kMaxLineError = std::size_t{64} << 10;
constexpr std::string_view kLineErrorOpen = "<LINEERROR>", kLineErrorClose = "</LINEERROR>";
constexpr std::size_t kCloseSize = scan::VOUCHER_CLOSE.size();

// The end of the first "</VOUCHER>" that ends inside `next`, beginning in `before` or in `next`.
std::size_t first_close_end(std::string_view before, std::string_view next) {
  // Nine bytes from each side are enough: a ten-byte close that crosses the border has one to nine
  // of its bytes in `before`.
  const std::size_t tail = std::min(before.size(), kCloseSize - 1);
  std::string joined(before.substr(before.size() - tail));
  joined.append(next.substr(0, std::min(next.size(), kCloseSize - 1)));
  const std::size_t across = joined.find(scan::VOUCHER_CLOSE);
  // The close must begin in `before`; one beginning at `tail` or later is left to the search
  // below. With `before` ending in "abc</VOU" and `next` starting with "CHER>", tail is 8 and
  // across is 3, so 3 + 10 - 8 = 5 bytes of `next` complete the close.
  if (across != std::string::npos && across < tail) return across + kCloseSize - tail;
  const std::size_t inside = scan::find_exact(next, 0, scan::VOUCHER_CLOSE);
  return inside == scan::npos ? scan::npos : inside + kCloseSize;
}

std::size_t last_close_end(std::string_view text) {
  const std::size_t at = text.rfind(scan::VOUCHER_CLOSE);
  return at == std::string_view::npos ? scan::npos : at + kCloseSize;
}

}  // namespace

// A batch size of 0 becomes 1, because scan_blocks divides by it.
VoucherStreamScanner::VoucherStreamScanner(std::size_t batch_size, std::size_t max_pending)
    : batch_size_(std::max<std::size_t>(batch_size, 1)), max_pending_(max_pending) {}

void VoucherStreamScanner::keep_ends(std::string_view bytes) {
  if (head_.size() < kHeadBytes) head_.append(bytes.substr(0, kHeadBytes - head_.size()));
  // A piece this long supplies the whole tail by itself, so the older bytes are dropped.
  if (bytes.size() >= REPLY_END_BYTES) {
    tail_.assign(bytes.substr(bytes.size() - REPLY_END_BYTES));
    return;
  }
  tail_.append(bytes);
  // The tail may grow to twice the needed size before it is cut, which spares moving its bytes on
  // each small piece. finish() takes the exact length.
  if (tail_.size() > 2 * REPLY_END_BYTES) tail_.erase(0, tail_.size() - REPLY_END_BYTES);
}

void VoucherStreamScanner::hold(std::string_view bytes) {
  // Checked before the append, so the carry never outgrows the limit; exactly max_pending_ bytes
  // still pass.
  if (carry_.size() + bytes.size() > max_pending_)
    throw std::runtime_error("Tally's voucher reply holds more than " +
                             format_thousands(max_pending_) +
                             " bytes without a </VOUCHER>; no voucher is that large");
  carry_.append(bytes);
}

// First completes the carried text up to its first close, then scans the rest in place up to its
// last close, and carries what remains. Example: "<VOUCHER>ab</VOU" (16 bytes) is carried with
// base 0. Then "CHER>xy" gives end = 5, the 21 joined bytes are scanned at base 0, and "xy" is
// carried with base 16 + 5 = 21.
void VoucherStreamScanner::feed(std::string_view bytes) {
  keep_ends(bytes);
  const std::uint64_t chunk_base = facts_.size;
  facts_.size += bytes.size();
  std::size_t used = 0;
  if (!carry_.empty()) {
    const std::size_t end = first_close_end(carry_, bytes);
    // Without a close the carry just grows, and carry_base_ stays right because its first byte is
    // the same.
    if (end == scan::npos) {
      hold(bytes);
      return;
    }
    carry_.append(bytes.substr(0, end));
    scan_window(carry_, carry_base_);
    carry_.clear();
    used = end;
  }
  const std::string_view rest = bytes.substr(used);
  const std::size_t cut = last_close_end(rest);
  const std::size_t window = cut == scan::npos ? 0 : cut;
  if (window > 0) scan_window(rest.substr(0, window), chunk_base + used);
  // Set even when nothing remains, so the next piece's carry starts from the right offset.
  carry_base_ = chunk_base + used + window;
  hold(rest.substr(window));
}

// Call it once, after the last feed(): the facts are moved out. The final scan has to come before
// the line error is chosen, since the closing tag may lie in the carried text.
VoucherReplyFacts VoucherStreamScanner::finish() {
  // The last window holds no "</VOUCHER>": a voucher opening in it is closed by none.
  scan_window(carry_, carry_base_);
  if (!facts_.blocks.empty()) {
    const std::size_t after = scan::next_voucher_opening(carry_, 0);
    if (after != scan::npos) lower_limit(std::string_view(carry_).substr(after));
  }
  // An unclosed message is taken from the start of the reply, not from the text collected in
  // line_error_.
  if (line_error_state_ == LineErrorState::open)
    facts_.line_error = std::string(trim(utf8_prefix(head_, 200)));
  else if (line_error_state_ == LineErrorState::closed)
    facts_.line_error = std::string(trim(line_error_));
  carry_.clear();
  facts_.head = head_.substr(0, REPLY_END_BYTES);
  // The inner min keeps the subtraction from wrapping when the reply is shorter than
  // REPLY_END_BYTES.
  facts_.tail = tail_.substr(tail_.size() - std::min(tail_.size(), REPLY_END_BYTES));
  return std::move(facts_);
}

// Windows must come in reply order and without overlap: block indexes and the line error state
// continue from one window to the next.
void VoucherStreamScanner::scan_window(std::string_view window, std::uint64_t base) {
  scan_blocks(window, base);
  scan_line_error(window);
  scan_dates(window);
}

// Text without an ALTERID counts as AlterId(), and the limit only ever moves down.
void VoucherStreamScanner::lower_limit(std::string_view unblocked_text) {
  AlterId id = extract_min_alterid(unblocked_text).value_or(AlterId());
  if (!facts_.unblocked_limit || id < *facts_.unblocked_limit)
    facts_.unblocked_limit = std::move(id);
}

void VoucherStreamScanner::scan_blocks(std::string_view window, std::uint64_t base) {
  scan::for_each_voucher_block(window, [&](std::size_t begin, std::size_t end) {
    const std::size_t index = facts_.blocks.size();
    // Offsets in the window become offsets in the reply: a block at 3 in a window with base 21
    // begins at 24.
    facts_.blocks.push_back({base + begin, base + end});
    const std::string_view block = window.substr(begin, end - begin);
    // A voucher opening inside this block is stored by no block of its own.
    const std::size_t inner = scan::next_voucher_opening(block, scan::VOUCHER_OPEN.size());
    if (inner != scan::npos) lower_limit(block.substr(inner));
    // With batch_size_ 100, blocks 0 to 99 fall in batch 0 and block 100 opens batch 1. The index
    // grows by one at a time, so one emplace_back is enough.
    const std::size_t batch = index / batch_size_;
    if (batch >= facts_.batch_max_alterids.size()) facts_.batch_max_alterids.emplace_back();
    AlterId id = extract_max_alterid(block);
    if (id > facts_.batch_max_alterids[batch]) facts_.batch_max_alterids[batch] = std::move(id);
  });
}

// Collects the first LINEERROR only, across as many windows as it spans. When it is already open,
// `from` stays 0 and the whole window continues the message.
void VoucherStreamScanner::scan_line_error(std::string_view window) {
  std::size_t from = 0;
  if (line_error_state_ == LineErrorState::closed) return;
  if (line_error_state_ == LineErrorState::not_seen) {
    const std::size_t open = scan::find_any_case(window, 0, kLineErrorOpen);
    if (open == scan::npos) return;
    line_error_state_ = LineErrorState::open;
    from = open + kLineErrorOpen.size();
  }
  const std::size_t close = scan::find_any_case(window, from, kLineErrorClose);
  const std::size_t end = close == scan::npos ? window.size() : close;
  // The min keeps room at 0 once the cap is reached. With 65,000 bytes held, 536 more fit.
  const std::size_t room = kMaxLineError - std::min(kMaxLineError, line_error_.size());
  line_error_.append(window.substr(from, std::min(end - from, room)));
  if (close != scan::npos) line_error_state_ = LineErrorState::closed;
}

void VoucherStreamScanner::scan_dates(std::string_view window) {
  auto& range = facts_.date_range;
  scan::ElementFinder elements(window, "<DATE", "</DATE>");
  while (auto element = elements.next()) {
    const std::string_view date =
        trim(window.substr(element->content_begin, element->content_end - element->content_begin));
    // Anything but eight digits, such as an empty element, is left out of the range.
    if (date.size() != 8 || !scan::all_digits(date)) continue;
    // YYYYMMDD compares as text in date order.
    if (!range) {
      range.emplace(std::string(date), std::string(date));
    } else {
      if (date < range->first) range->first = date;
      if (date > range->second) range->second = date;
    }
  }
}

}  // namespace orvane
