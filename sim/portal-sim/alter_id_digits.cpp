/*
 * Handles whole numbers as digit text; canonical_digits makes the form that the other two
 * functions rely on.
 */
#include "alter_id_digits.h"

namespace orvane::portal_sim {

std::optional<std::string> canonical_digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  auto first = text.find_first_not_of('0');
  if (first == std::string_view::npos) return std::string("0");
  return std::string(text.substr(first));
}

int compare_digits(std::string_view a, std::string_view b) {
  // Without leading zeros the longer text is the larger number: "100" beats "99", though as text
  // it sorts lower.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::optional<std::int64_t> digits_as_int64(std::string_view canonical) {
  constexpr std::string_view kMax = "9223372036854775807";
  // Checked before the loop, which therefore cannot overflow.
  if (compare_digits(canonical, kMax) > 0) return std::nullopt;
  std::int64_t value = 0;
  for (char c : canonical) value = value * 10 + (c - '0');
  return value;
}

}  // namespace orvane::portal_sim
