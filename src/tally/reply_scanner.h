#pragma once
// Reading the few facts the agent needs from Tally's replies by scanning the text with fixed
// patterns, in single left-to-right passes. Replies are never parsed as XML.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tally/alter_id.h"
#include "tally/tally_company.h"

namespace orvane {

std::size_t count_vouchers(std::string_view reply);

// The batches of a voucher reply, as views into it: each batch is the reply's header, a run of
// voucher blocks written one after the other, and the footer. The reply must outlive this.
class VoucherBatches {
 public:
  std::size_t size() const;                         // number of batches (at least 1)
  std::string text(std::size_t i) const;            // the batch as a complete reply
  std::size_t voucher_count(std::size_t i) const;   // blocks in batch i
  std::size_t total_vouchers() const;

 private:
  friend VoucherBatches split_vouchers_xml(std::string_view, long long);
  struct Span {
    std::size_t begin, end;
  };
  std::string_view reply_;
  std::vector<Span> blocks_;
  std::size_t batch_size_ = 1;
  bool whole_ = true;  // one batch: the reply unchanged
};

// Throws std::invalid_argument when batch_size < 1 and the reply holds a voucher block.
VoucherBatches split_vouchers_xml(std::string_view reply, long long batch_size = 500);

// The highest ALTERID in the reply, 0 when none counts.
AlterId extract_max_alterid(std::string_view reply);
// The earliest and latest 8-digit DATE, or nothing.
std::optional<std::pair<std::string, std::string>> extract_date_range(std::string_view reply);
std::vector<TallyCompany> parse_companies(std::string_view reply);
bool has_ledgers(std::string_view reply);
bool has_stock_items(std::string_view reply);
// The text of Tally's LINEERROR element, or nothing when the reply reports no error.
std::optional<std::string> tally_line_error(std::string_view reply);

}  // namespace orvane
