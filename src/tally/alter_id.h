#pragma once
// A Tally ALTERID: a non-negative whole number of any number of digits, held as canonical
// decimal text (no sign, no leading zeros; "0" for zero). No width limit, so no overflow.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

class AlterId {
 public:
  AlterId() : digits_("0") {}
  explicit AlterId(unsigned long long n) : digits_(std::to_string(n)) {}

  // One or more ASCII digits and nothing else; leading zeros are dropped.
  static std::optional<AlterId> from_digits(std::string_view digits);

  const std::string& str() const { return digits_; }
  bool is_zero() const { return digits_ == "0"; }
  // Above the largest whole number any of Tally's counters can hold (that of a 64-bit signed
  // integer): such a value is garbage, and taken as a watermark it would freeze it for good.
  bool beyond_tally() const;

  std::strong_ordering operator<=>(const AlterId& other) const;
  bool operator==(const AlterId& other) const = default;

 private:
  std::string digits_;
};

}  // namespace orvane
