// Tally's list of open companies: every company has a name that is not empty and is trimmed,
// and the list is the one the plain reading of the patterns gives. Each name, its character
// references resolved, escapes for a request and resolves back to itself.
// fuzz-max-len: 4096
// fuzz-dict: tally.dict
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "reference_scan.h"
#include "tally/company_list_scanner.h"
#include "tally/reply_scanner.h"
#include "tally/tally_requests.h"

namespace {

namespace ref = orvane::reference;

// The first NAME=" (any case) followed by one or more characters other than '"', then '"'.
std::optional<std::string_view> name_attribute(std::string_view block) {
  for (std::size_t p = 0; p < block.size(); ++p) {
    if (!ref::equal_at(block, p, "NAME", true) || !ref::equal_at(block, p + 4, "=\"", false))
      continue;
    const std::size_t value = p + 6;
    const std::size_t quote = block.find('"', value);
    if (quote != std::string_view::npos && quote > value) return block.substr(value, quote - value);
  }
  return std::nullopt;
}

std::string_view one_line_child(std::string_view block, std::string_view open,
                                std::string_view close) {
  const auto found = ref::all_matches(block, {open, close, true, false, true, true});
  return found.empty() ? std::string_view() : orvane::trim(found.front().content(block));
}

std::vector<orvane::TallyCompany> reference_companies(std::string_view reply) {
  std::vector<orvane::TallyCompany> companies;
  for (const auto& found : ref::all_matches(reply, {"<COMPANY", "</COMPANY>", true, true})) {
    const std::string_view block = reply.substr(found.begin, found.end - found.begin);
    const auto attribute = name_attribute(block);
    const std::string_view name =
        attribute ? orvane::trim(*attribute) : one_line_child(block, "<NAME", "</NAME>");
    if (!name.empty())
      companies.push_back(
          {std::string(name), std::string(one_line_child(block, "<GUID", "</GUID>"))});
  }
  return companies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply = orvane::fuzz::as_text(data, size);
  const std::vector<orvane::TallyCompany> companies = orvane::parse_companies(reply);
  for (const auto& company : companies) {
    FUZZ_CHECK(!company.name.empty());
    FUZZ_CHECK(orvane::trim(company.name) == company.name);
    FUZZ_CHECK(orvane::trim(company.guid) == company.guid);
  }
  FUZZ_CHECK(companies == reference_companies(reply));

  // The name Tally knows a company by, and back to the form a request carries it in.
  for (const auto& company : companies) {
    const std::string name = orvane::company_name_from_reply(company.name);
    if (orvane::is_valid_utf8(company.name)) FUZZ_CHECK(orvane::is_valid_utf8(name));
    const std::string escaped = orvane::xml_escape_company(name);
    FUZZ_CHECK(escaped.find_first_of("<>") == std::string::npos);
    FUZZ_CHECK(orvane::company_name_from_reply(escaped) == name);
  }
  FUZZ_CHECK(orvane::company_name_from_reply(orvane::xml_escape_company(reply)) == reply);
  return 0;
}
