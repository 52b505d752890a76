// The open companies in Tally's company list: every COMPANY element, its name taken from a
// NAME attribute (or, failing that, a one-line NAME child) and its GUID child.
#include "tally/company_list_scanner.h"

#include "app/text_utils.h"
#include "tally/element_finder.h"
#include "tally/reply_scanner.h"
#include "tally/tally_requests.h"
#include "tally/text_search.h"

namespace orvane {
namespace {

// The value of the first place where the letters NAME (any case, possibly ending a longer
// attribute name such as RESERVEDNAME) are followed by =" then one or more characters other
// than a double quote, then a double quote. An empty value there is no match; the search goes on.
std::optional<std::string_view> first_name_attribute(std::string_view block) {
  constexpr std::string_view kNameIs = "NAME=\"";
  // The search runs on '="', which is exact, and checks the letters before it in any case.
  constexpr std::string_view kEqualsQuote = "=\"";
  for (std::size_t pos = 0;;) {
    const std::size_t equals = scan::find_exact(block, pos, kEqualsQuote);
    if (equals == scan::npos) return std::nullopt;
    pos = equals + 1;
    if (equals < 4 || !iequals_ascii(block.substr(equals - 4, 4), kNameIs.substr(0, 4))) continue;
    const std::size_t value_begin = equals + kEqualsQuote.size();
    const std::size_t quote = scan::find_char(block, value_begin, '"');
    // With no double quote left, no later place can match either.
    if (quote == scan::npos) return std::nullopt;
    if (quote > value_begin) return block.substr(value_begin, quote - value_begin);
  }
}

std::string_view one_line_child_as_written(std::string_view block, std::string_view open,
                                           std::string_view close) {
  const auto element = scan::first_one_line_element(block, open, close);
  if (!element) return {};
  return block.substr(element->content_begin, element->content_end - element->content_begin);
}

std::string_view one_line_child(std::string_view block, std::string_view open,
                                std::string_view close) {
  return trim(one_line_child_as_written(block, open, close));
}

// Calls fn(name, block) for every COMPANY element that names its company. The name is kept as
// Tally wrote it, blanks at its ends included: Tally allows them, the portal keeps them, and the
// name is compared with both.
template <class Fn>
void for_each_named_company(std::string_view reply, Fn&& fn) {
  scan::ElementFinder blocks(reply, "<COMPANY", "</COMPANY>",
                             scan::ElementFinder::NameEnd::not_word);
  while (auto found = blocks.next()) {
    const std::string_view block = reply.substr(found->begin, found->end - found->begin);
    const auto attribute = first_name_attribute(block);
    const std::string_view name =
        attribute ? *attribute : one_line_child_as_written(block, "<NAME", "</NAME>");
    if (!trim(name).empty()) fn(name, block);
  }
}

}  // namespace

std::vector<TallyCompany> parse_companies(std::string_view reply) {
  std::vector<TallyCompany> companies;
  for_each_named_company(reply, [&](std::string_view name, std::string_view block) {
    companies.push_back(
        TallyCompany{std::string(name), std::string(one_line_child(block, "<GUID", "</GUID>"))});
  });
  return companies;
}

std::optional<AlterId> company_voucher_alterid(std::string_view reply,
                                               std::string_view company_name) {
  // Names compare as Tally knows them: the portal may hold a name with or without the character
  // references Tally's lists write ("Sharma &amp; Sons").
  const std::string wanted = company_name_from_reply(company_name);
  std::optional<AlterId> found;
  bool matched = false;
  for_each_named_company(reply, [&](std::string_view name, std::string_view block) {
    if (matched || (!company_name.empty() && company_name_from_reply(name) != wanted)) return;
    matched = true;
    found = AlterId::from_digits(one_line_child(block, "<ALTVCHID", "</ALTVCHID>"));
  });
  return found;
}

}  // namespace orvane
