// Windows are cut right after a "</VOUCHER>". At such a point the block scan is between
// blocks (inside a block the first "</VOUCHER>" ends it, outside one it is stray), and no tag
// the scan looks for can straddle the cut: each ends with the only ">" it holds.
#include "tally/voucher_stream_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define ORVANE_WALK_SSE2 1
#include <emmintrin.h>
#endif

#include "app/text_utils.h"
#include "tally/element_finder.h"
#include "tally/reply_check.h"
#include "tally/reply_scanner.h"
#include "tally/voucher_blocks.h"

namespace orvane {
namespace {

constexpr std::size_t kOpenSize = scan::VOUCHER_OPEN.size();
constexpr std::size_t kCloseSize = scan::VOUCHER_CLOSE.size();
constexpr std::string_view kAlterIdOpen = "<ALTERID", kAlterIdClose = "</ALTERID>";
constexpr std::string_view kDateOpen = "<DATE", kDateClose = "</DATE>";
constexpr std::string_view kLineErrorOpen = "<LINEERROR>", kLineErrorClose = "</LINEERROR>";

bool at_exact(std::string_view text, std::size_t at, std::string_view needle) {
  return text.size() - at >= needle.size() &&
         std::memcmp(text.data() + at, needle.data(), needle.size()) == 0;
}

// Letters in any case: for a letter n, (b | 0x20) equals (n | 0x20) only when b is that letter.
bool at_any_case(std::string_view text, std::size_t at, std::string_view needle) {
  if (text.size() - at < needle.size()) return false;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const auto n = static_cast<unsigned char>(needle[k]);
    const auto b = static_cast<unsigned char>(text[at + k]);
    const bool letter = (n | 0x20) >= 'a' && (n | 0x20) <= 'z';
    if (letter ? (b | 0x20) != (n | 0x20) : b != n) return false;
  }
  return true;
}

// Calls fn(i) for each '<' of the text, in order.
template <class Fn>
void for_each_tag_start(std::string_view text, Fn&& fn) {
  std::size_t i = 0;
#ifdef ORVANE_WALK_SSE2
  const __m128i lt = _mm_set1_epi8('<');
  for (; i + 16 <= text.size(); i += 16) {
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)), lt)));
    for (; mask != 0; mask &= mask - 1) fn(i + static_cast<std::size_t>(std::countr_zero(mask)));
  }
#endif
  for (i = scan::find_char(text, i, '<'); i != scan::npos; i = scan::find_char(text, i + 1, '<'))
    fn(i);
}

// The end of the first "</VOUCHER>" that ends inside `next`, beginning in `before` or in `next`.
std::size_t first_close_end(std::string_view before, std::string_view next) {
  const std::size_t tail = std::min(before.size(), kCloseSize - 1);
  std::string joined(before.substr(before.size() - tail));
  joined.append(next.substr(0, std::min(next.size(), kCloseSize - 1)));
  const std::size_t across = joined.find(scan::VOUCHER_CLOSE);
  if (across != std::string::npos && across < tail) return across + kCloseSize - tail;
  const std::size_t inside = scan::find_exact(next, 0, scan::VOUCHER_CLOSE);
  return inside == scan::npos ? scan::npos : inside + kCloseSize;
}

std::size_t last_close_end(std::string_view text) {
  const std::size_t at = text.rfind(scan::VOUCHER_CLOSE);
  return at == std::string_view::npos ? scan::npos : at + kCloseSize;
}

}  // namespace

VoucherStreamScanner::VoucherStreamScanner(std::size_t batch_size, std::size_t max_pending)
    : batch_size_(std::max<std::size_t>(batch_size, 1)), max_pending_(max_pending) {}

void VoucherStreamScanner::hold(std::string_view bytes) {
  if (carry_.size() + bytes.size() > max_pending_)
    throw std::runtime_error("Tally's voucher reply holds more than " +
                             format_thousands(max_pending_) +
                             " bytes without a </VOUCHER>; no voucher is that large");
  carry_.append(bytes);
}

void VoucherStreamScanner::feed(std::string_view bytes) {
  reply_.keep_ends(bytes);
  const std::uint64_t chunk_base = facts_.size;
  facts_.size += bytes.size();
  std::size_t used = 0;
  if (!carry_.empty()) {
    const std::size_t end = first_close_end(carry_, bytes);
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
  carry_base_ = chunk_base + used + window;
  hold(rest.substr(window));
}

VoucherReplyFacts VoucherStreamScanner::finish() {
  // The last window holds no "</VOUCHER>": a voucher opening in it is closed by none.
  scan_window(carry_, carry_base_);
  if (!facts_.blocks.empty()) {
    const std::size_t after = scan::next_voucher_opening(carry_, 0);
    if (after != scan::npos) lower_limit(std::string_view(carry_).substr(after));
  }
  facts_.line_error = reply_.line_error();
  carry_.clear();
  facts_.head = reply_.head();
  facts_.tail = reply_.tail();
  return std::move(facts_);
}

// One pass over the window's tags gathers everything: voucher blocks (with the voucher opening
// inside one, and the ALTERIDs of each), Tally's line error and the DATE elements. Every tag
// searched for begins with '<', so each search of the separate scanners (for_each_voucher_block,
// ElementFinder, the line error's) is a walk over the '<' of the text; here one walk serves them
// all, each search keeping its own place, with the same results.
void VoucherStreamScanner::scan_window(std::string_view window, std::uint64_t base) {
  const std::size_t n = window.size();
  // The block being read: "<VOUCHER" up to the first "</VOUCHER>".
  bool in_block = false;
  std::size_t block_begin = 0, inner = scan::npos;
  AlterId block_max;
  // An element of each kind: its opening tag is looked for, then its closing one from `from`
  // (after the opening tag's '>'); a search that fails ends that kind for the window (or block).
  enum class Element { seek_open, seek_close, done };
  Element alterid = Element::seek_open, date = Element::seek_open;
  std::size_t alterid_from = 0, date_from = 0, line_error_from = 0;

  const auto open_element = [&](Element& state, std::size_t& from, std::size_t name_end) {
    const std::size_t gt = scan::find_char(window, name_end, '>');
    if (gt == scan::npos) {
      state = Element::done;
      return;
    }
    state = Element::seek_close;
    from = gt + 1;
  };
  const auto content = [&](std::size_t from, std::size_t close) {
    return trim(window.substr(from, close - from));
  };

  for_each_tag_start(window, [&](std::size_t i) {
    const char c1 = i + 1 < n ? window[i + 1] : '\0';
    if (c1 == '/') {
      switch (i + 2 < n ? window[i + 2] | 0x20 : 0) {
        case 'v':
          if (in_block && i >= block_begin + kOpenSize &&
              at_exact(window, i, scan::VOUCHER_CLOSE)) {
            in_block = false;
            add_block(window, base, block_begin, i + kCloseSize, inner, std::move(block_max));
          }
          break;
        case 'a':
          if (in_block && alterid == Element::seek_close && i >= alterid_from &&
              at_any_case(window, i, kAlterIdClose)) {
            if (auto id = AlterId::from_digits(content(alterid_from, i)); id && *id > block_max)
              block_max = std::move(*id);
            alterid = Element::seek_open;
            alterid_from = i + kAlterIdClose.size();
          }
          break;
        case 'd':
          if (date == Element::seek_close && i >= date_from && at_any_case(window, i, kDateClose)) {
            add_date(content(date_from, i));
            date = Element::seek_open;
            date_from = i + kDateClose.size();
          }
          break;
        case 'l':
          if (reply_.wants_line_error_close() && i >= line_error_from &&
              at_any_case(window, i, kLineErrorClose))
            reply_.line_error_closed(window, i);
          break;
        default:
          break;
      }
      return;
    }
    switch (c1 | 0x20) {
      case 'v':
        if (c1 == 'V' && at_exact(window, i, scan::VOUCHER_OPEN) &&
            !scan::word_byte_at(window, i + kOpenSize)) {
          if (!in_block) {
            in_block = true;
            block_begin = i;
            inner = scan::npos;
            block_max = AlterId();
            alterid = Element::seek_open;
            alterid_from = i;
          } else if (inner == scan::npos && i >= block_begin + kOpenSize) {
            inner = i;
          }
        }
        break;
      case 'a':
        if (in_block && alterid == Element::seek_open && i >= alterid_from &&
            at_any_case(window, i, kAlterIdOpen))
          open_element(alterid, alterid_from, i + kAlterIdOpen.size());
        break;
      case 'd':
        if (date == Element::seek_open && i >= date_from && at_any_case(window, i, kDateOpen))
          open_element(date, date_from, i + kDateOpen.size());
        break;
      case 'l':
        if (reply_.wants_line_error_open() && at_any_case(window, i, kLineErrorOpen)) {
          line_error_from = i + kLineErrorOpen.size();
          reply_.line_error_opened(line_error_from);
        }
        break;
      default:
        break;
    }
  });
  reply_.window_ended(window);
}

void VoucherStreamScanner::add_block(std::string_view window, std::uint64_t base, std::size_t begin,
                                     std::size_t end, std::size_t inner, AlterId max_alterid) {
  const std::size_t index = facts_.blocks.size();
  facts_.blocks.push_back({base + begin, base + end});
  // A voucher opening inside this block is stored by no block of its own.
  if (inner != scan::npos) lower_limit(window.substr(inner, end - inner));
  const std::size_t batch = index / batch_size_;
  if (batch >= facts_.batch_max_alterids.size()) facts_.batch_max_alterids.emplace_back();
  if (max_alterid > facts_.batch_max_alterids[batch])
    facts_.batch_max_alterids[batch] = std::move(max_alterid);
}

void VoucherStreamScanner::add_date(std::string_view date) {
  if (date.size() != 8 || !scan::all_digits(date)) return;
  auto& range = facts_.date_range;
  // YYYYMMDD compares as text in date order.
  if (!range) {
    range.emplace(std::string(date), std::string(date));
  } else {
    if (date < range->first) range->first = date;
    if (date > range->second) range->second = date;
  }
}

void VoucherStreamScanner::lower_limit(std::string_view unblocked_text) {
  AlterId id = extract_min_alterid(unblocked_text).value_or(AlterId());
  if (!facts_.unblocked_limit || id < *facts_.unblocked_limit)
    facts_.unblocked_limit = std::move(id);
}

}  // namespace orvane
