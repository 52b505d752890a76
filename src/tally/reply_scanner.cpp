// The facts read from a reply's text: highest ALTERID, span of voucher dates, presence of
// ledgers and stock items, and Tally's error element.
#include "tally/reply_scanner.h"

#include "app/text_utils.h"
#include "tally/element_finder.h"
#include "tally/text_search.h"

namespace orvane {

namespace {

// Calls on_id(AlterId&&) for every ALTERID element of the text whose trimmed content is digits.
template <class OnId>
void for_each_alterid(std::string_view text, OnId&& on_id) {
  scan::ElementFinder elements(text, "<ALTERID", "</ALTERID>");
  while (auto element = elements.next()) {
    const std::string_view content =
        trim(text.substr(element->content_begin, element->content_end - element->content_begin));
    // Any number of digits is read exactly; an element that is not digits is skipped.
    if (auto id = AlterId::from_digits(content)) on_id(std::move(*id));
  }
}

}  // namespace

AlterId extract_max_alterid(std::string_view reply) {
  AlterId highest;
  for_each_alterid(reply, [&](AlterId&& id) {
    if (id > highest) highest = std::move(id);
  });
  return highest;
}

AlterId extract_max_alterid_below(std::string_view text, const AlterId& limit) {
  AlterId highest;
  for_each_alterid(text, [&](AlterId&& id) {
    if (id > highest && id < limit) highest = std::move(id);
  });
  return highest;
}

std::optional<AlterId> extract_min_alterid(std::string_view text) {
  std::optional<AlterId> lowest;
  for_each_alterid(text, [&](AlterId&& id) {
    if (!lowest || id < *lowest) lowest = std::move(id);
  });
  return lowest;
}

std::optional<std::pair<std::string, std::string>> extract_date_range(std::string_view reply) {
  std::optional<std::pair<std::string_view, std::string_view>> range;
  scan::ElementFinder elements(reply, "<DATE", "</DATE>");
  while (auto element = elements.next()) {
    const std::string_view date =
        trim(reply.substr(element->content_begin, element->content_end - element->content_begin));
    if (date.size() != 8 || !scan::all_digits(date)) continue;
    // YYYYMMDD compares as text in date order.
    if (!range) {
      range.emplace(date, date);
    } else {
      range->first = std::min(range->first, date);
      range->second = std::max(range->second, date);
    }
  }
  if (!range) return std::nullopt;
  return std::pair<std::string, std::string>(range->first, range->second);
}

bool has_ledgers(std::string_view reply) {
  return scan::find_any_case(reply, 0, "<LEDGER") != scan::npos;
}

bool has_stock_items(std::string_view reply) {
  return scan::find_any_case(reply, 0, "<STOCKITEM") != scan::npos;
}

std::optional<std::string> tally_line_error(std::string_view reply) {
  constexpr std::string_view kOpen = "<LINEERROR>", kClose = "</LINEERROR>";
  const std::size_t open = scan::find_any_case(reply, 0, kOpen);
  if (open == scan::npos) return std::nullopt;
  const std::size_t content_begin = open + kOpen.size();
  const std::size_t close = scan::find_any_case(reply, content_begin, kClose);
  // A later opening could not find a closing tag either, so the reply itself is the message.
  if (close == scan::npos) return std::string(trim(utf8_prefix(reply, 200)));
  return std::string(trim(reply.substr(content_begin, close - content_begin)));
}

}  // namespace orvane
