#pragma once
// The facts of a voucher reply gathered while it arrives, piece by piece, so that a reply held
// in a file is never read twice: where each voucher block lies, the highest ALTERID each batch
// delivers, Tally's line error and the span of voucher dates. The same facts, by the same
// rules, as split_vouchers_xml, tally_line_error and extract_date_range give for the whole text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tally/alter_id.h"

namespace orvane {

struct VoucherBlockSpan {
  std::uint64_t begin, end;  // offsets in the reply
};

struct VoucherReplyFacts {
  std::uint64_t size = 0;  // bytes of the reply
  std::vector<VoucherBlockSpan> blocks;
  // Per batch of `batch_size` blocks: the highest ALTERID inside its blocks, before the limit
  // below is applied.
  std::vector<AlterId> batch_max_alterids;
  // With at least one block: the lowest ALTERID of the vouchers the portal stores no block of
  // their own for (0 for one without an ALTERID); nothing when there is no such voucher.
  std::optional<AlterId> unblocked_limit;
  std::optional<std::string> line_error;
  std::optional<std::pair<std::string, std::string>> date_range;
  // The reply's first and last REPLY_END_BYTES, for the check that it is whole.
  std::string head, tail;
};

class VoucherStreamScanner {
 public:
  // The most bytes the scanner holds while it waits for a "</VOUCHER>": no voucher is that
  // large, and a reply that goes on so long without one is refused rather than held.
  static constexpr std::size_t DEFAULT_MAX_PENDING = std::size_t{16} << 20;

  explicit VoucherStreamScanner(std::size_t batch_size,
                                std::size_t max_pending = DEFAULT_MAX_PENDING);
  // The reply's next bytes. Throws std::runtime_error when more than max_pending bytes follow
  // the last "</VOUCHER>".
  void feed(std::string_view bytes);
  // After the last bytes.
  VoucherReplyFacts finish();

 private:
  void scan_window(std::string_view window, std::uint64_t base);
  void scan_blocks(std::string_view window, std::uint64_t base);
  void scan_line_error(std::string_view window);
  void scan_dates(std::string_view window);
  void lower_limit(std::string_view unblocked_text);
  void keep_ends(std::string_view bytes);
  void hold(std::string_view bytes);

  std::size_t batch_size_;
  std::size_t max_pending_;
  VoucherReplyFacts facts_;
  std::string carry_;  // the text after the last "</VOUCHER>" so far
  std::uint64_t carry_base_ = 0;
  std::string head_;  // the reply's first bytes: the message of an unclosed LINEERROR
  std::string tail_;  // at least its last REPLY_END_BYTES
  enum class LineErrorState { not_seen, open, closed } line_error_state_ = LineErrorState::not_seen;
  std::string line_error_;
};

}  // namespace orvane
