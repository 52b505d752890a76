/*
 * Parses, bounds and orders whole numbers of any length as decimal text; the ordering holds only
 * because parsing has dropped leading zeros.
 */
#include "tally/alter_id.h"

namespace orvane {

std::optional<AlterId> AlterId::from_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // "007" becomes "7"; "000" finds no other digit, so id keeps the default "0".
  auto first = digits.find_first_not_of('0');
  AlterId id;
  if (first != std::string_view::npos) id.digits_ = std::string(digits.substr(first));
  return id;
}

bool AlterId::beyond_tally() const {
  static const AlterId kLargest(9223372036854775807ULL);
  return *this > kLargest;
}

// Canonical digits compare by length first, then as text.
std::strong_ordering AlterId::operator<=>(const AlterId& other) const {
  if (auto c = digits_.size() <=> other.digits_.size(); c != 0) return c;
  return digits_.compare(other.digits_) <=> 0;
}

}  // namespace orvane
