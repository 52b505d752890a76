// An upload the portal calls ok still counts as accepted only when its counts show that every
// voucher sent was read and stored.
#include "sync/upload_counts.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(UploadCounts, AShortCountIsNoAcceptance) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"ok":true,"saved":10,"fetched":10})", ""},
      {R"({"ok":true,"saved":12,"fetched":12})", ""},
      {R"({"ok":true})", ""},
      {R"({"ok":true,"saved":"9","fetched":"10"})", ""},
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

}  // namespace
}  // namespace orvane
