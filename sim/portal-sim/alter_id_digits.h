#pragma once
// ALTERIDs as the store keeps them: decimal text of any width, so a 30-digit value neither
// overflows nor loses its order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::portal_sim {

// The digits without leading zeros ("0" for zero); nullopt unless the text is one or more
// ASCII digits and nothing else.
std::optional<std::string> canonical_digits(std::string_view text);

// Compares two canonical digit texts as numbers: by length first, then as text.
int compare_digits(std::string_view a, std::string_view b);

// The value as a number when it fits in a signed 64-bit integer.
std::optional<std::int64_t> digits_as_int64(std::string_view canonical);

}  // namespace orvane::portal_sim
