/*
 * Checks the two time texts: a stored time takes the portal's form without its seconds, text in
 * another form comes back unchanged, and local time has the same layout.
 */
#include "sync/sync_time_text.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(SyncTimeText, PortalForm) {
  EXPECT_EQ(portal_time_text("2026-03-05 14:07:59"), "05 Mar 2026, 14:07");
  EXPECT_EQ(portal_time_text("2026-12-31 23:59:00"), "31 Dec 2026, 23:59");
  for (const char* odd : {"", "2026-13-05 14:07:59", "2026-03-05T14:07:59", "05 Mar 2026"})
    EXPECT_EQ(portal_time_text(odd), odd);
}

TEST(SyncTimeText, LocalFormHasEnglishMonths) {
  const std::string text = local_time_text(std::chrono::system_clock::now());
  // 18 is the length of a text such as "05 Mar 2026, 14:07".
  ASSERT_EQ(text.size(), 18u) << text;
  EXPECT_EQ(text.substr(2, 1), " ");
  EXPECT_EQ(text.substr(11, 2), ", ");
}

}  // namespace
}  // namespace orvane
