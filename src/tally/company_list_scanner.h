#pragma once
// Reading Tally's company list and a company's highest voucher ALTERID from their replies.
#include <optional>
#include <string_view>
#include <vector>

#include "app/tally_company.h"
#include "tally/alter_id.h"

namespace orvane {

// The companies Tally's list names, in its order.
std::vector<TallyCompany> parse_companies(std::string_view reply);
// The highest voucher ALTERID that Tally keeps for the company (its ALTVCHID), from the reply to
// company_voucher_alterid_xml: the COMPANY element of that name, its character references
// resolved on both sides (the first one for the unnamed company). Nothing when the reply has no
// such element or its value is no whole number.
std::optional<AlterId> company_voucher_alterid(std::string_view reply,
                                               std::string_view company_name);

}  // namespace orvane
