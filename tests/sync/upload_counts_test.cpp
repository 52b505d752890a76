// An upload the portal calls ok still counts as accepted only when its counts show that every
// record sent was read and stored, and a count it gives can be read.
#include "sync/upload_counts.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(UploadCounts, AShortCountIsNoAcceptance) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"ok":true,"saved":10,"fetched":10})", ""},
      {R"({"ok":true,"saved":12,"fetched":12})", ""},
      {R"({"ok":true})", ""},
      // Counts sent as texts are read as the numbers they hold.
      {R"({"ok":true,"saved":"10","fetched":" 10 "})", ""},
      {R"({"ok":true,"saved":"9","fetched":"10"})",
       "the portal stored 9 of the 10 vouchers it read"},
      {R"({"ok":true,"saved":10.0,"fetched":10})", ""},
      // A count present in no readable form says nothing of what was stored.
      {R"({"ok":true,"saved":"n/a","fetched":10})",
       "the portal's saved count \"n/a\" is no number, so what it stored is unknown"},
      {R"({"ok":true,"saved":10,"fetched":null})",
       "the portal's fetched count null is no number, so what it stored is unknown"},
      {R"({"ok":true,"saved":9.5,"fetched":10})",
       "the portal's saved count 9.5 is no number, so what it stored is unknown"},
      {R"({"ok":true,"saved":[10],"fetched":10})",
       "the portal's saved count [10] is no number, so what it stored is unknown"},
      {R"({"ok":true,"saved":9,"fetched":10})", "the portal stored 9 of the 10 vouchers it read"},
      {R"({"ok":true,"saved":9})", "the portal stored 9 of the 10 vouchers it read"},
      {R"({"ok":true,"saved":9,"fetched":9})", "the portal read 9 of the 10 vouchers sent"},
      {R"({"ok":true,"saved":0,"fetched":0})", "the portal read 0 of the 10 vouchers sent"},
      {R"({"ok":true,"saved":-1,"fetched":10})", "the portal stored -1 of the 10 vouchers it read"},
  };
  for (const auto& [reply, shortfall] : cases)
    EXPECT_EQ(stored_fewer_than_sent(PortalReply(nlohmann::json::parse(reply)), 10).value_or(""),
              shortfall)
        << reply;
}

// Ledgers and stock items: the number sent is not known, only the portal's two counts compare.
TEST(UploadCounts, WithoutTheNumberSentOnlyTheCountsCompare) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"ok":true,"saved":20,"fetched":20})", ""},
      {R"({"ok":true,"saved":20})", ""},
      {R"({"ok":true,"saved":"19","fetched":"20"})",
       "the portal stored 19 of the 20 ledgers it read"},
      {R"({"ok":true,"saved":true,"fetched":20})",
       "the portal's saved count true is no number, so what it stored is unknown"},
  };
  for (const auto& [reply, shortfall] : cases)
    EXPECT_EQ(
        stored_fewer_than_sent(PortalReply(nlohmann::json::parse(reply)), std::nullopt, "ledgers")
            .value_or(""),
        shortfall)
        << reply;
}

}  // namespace
}  // namespace orvane
