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

namespace orvane {

// The highest ALTERID in the reply, 0 when none counts.
AlterId extract_max_alterid(std::string_view reply);
// The highest ALTERID in the text that is below `limit`, 0 when none counts.
AlterId extract_max_alterid_below(std::string_view text, const AlterId& limit);
// The lowest ALTERID in the text, or nothing when none counts.
std::optional<AlterId> extract_min_alterid(std::string_view text);
// The earliest and latest 8-digit DATE, or nothing.
std::optional<std::pair<std::string, std::string>> extract_date_range(std::string_view reply);
bool has_ledgers(std::string_view reply);
bool has_stock_items(std::string_view reply);
// The text of Tally's LINEERROR element, or nothing when the reply reports no error.
std::optional<std::string> tally_line_error(std::string_view reply);

}  // namespace orvane
