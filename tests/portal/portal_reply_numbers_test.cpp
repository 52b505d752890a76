// Numbers in the portal's replies as the agent reads them, including those no whole number of
// the agent can hold (found by fuzzing: 1e308 was converted to long long unchecked).
#include <gtest/gtest.h>

#include <limits>

#include "portal/portal_reply.h"

namespace orvane {
namespace {

using nlohmann::json;

TEST(PortalReplyNumber, ReadsWholeNumbersAndFallsBackOutsideTheirRange) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  constexpr long long kMin = std::numeric_limits<long long>::min();
  const PortalReply reply(json::parse(
      R"({"saved": 500, "frac": -2.9, "max": 9223372036854775807, "min": -9223372036854775808,
          "above": 9223372036854775808, "huge": 1e308, "tiny": -1e19, "edge": 9.2233720368547758e18,
          "text": "12"})"));
  const struct {
    const char* member;
    long long expected;
  } cases[] = {{"saved", 500}, {"frac", -2}, {"max", kMax}, {"min", kMin}, {"above", -7},
               {"huge", -7},   {"tiny", -7}, {"edge", -7},  {"text", -7},  {"absent", -7}};
  for (const auto& c : cases) EXPECT_EQ(reply.number(c.member, -7), c.expected) << c.member;
}

// A whole value written as a float loses its fraction, 18.0 giving "18", while 1.5e300 and -1e19,
// beyond the range of long long, give no id. The largest unsigned 64-bit integer lies beyond it
// too but is an integer in the JSON and keeps its digits.
TEST(AssignedCompanyFromJson, CompanyIdOfAnyNumberIsTextOrAbsent) {
  const struct {
    const char* record;
    const char* id;
    bool has_id;
  } cases[] = {
      {R"({"company_id": 17})", "17", true},
      {R"({"company_id": "x-18"})", "x-18", true},
      {R"({"company_id": 18.0})", "18", true},
      {R"({"company_id": 1.5e300})", "", false},
      {R"({"company_id": -1e19})", "", false},
      {R"({"company_id": 18446744073709551615})", "18446744073709551615", true},
      {R"({"company_id": null})", "", false},
  };
  for (const auto& c : cases) {
    const AssignedCompany company = AssignedCompany::from_json(json::parse(c.record));
    EXPECT_EQ(company.company_id, c.id) << c.record;
    EXPECT_EQ(company.has_company_id, c.has_id) << c.record;
  }
}

}  // namespace
}  // namespace orvane
