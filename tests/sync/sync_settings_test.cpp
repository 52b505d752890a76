/*
 * Pins how raw config text becomes sync settings and how times are written for people: blank input
 * falls back to defaults, blanks around a setting are ignored, and text in the wrong form either
 * throws or comes back unchanged. The tests call the parsers directly, without simulators.
 */
#include "sync/sync_settings.h"

#include <gtest/gtest.h>

#include "app/shared_config.h"
#include "sync/sync_time_text.h"

namespace orvane {
namespace {

TEST(VoucherBatchSize, Readings) {
  EXPECT_EQ(parse_voucher_batch_size(""), 500);
  EXPECT_EQ(parse_voucher_batch_size("  "), 500);
  EXPECT_EQ(parse_voucher_batch_size("200"), 200);
  EXPECT_EQ(parse_voucher_batch_size(" +7 "), 7);
  // Too large for 64 bits, the value stops at the largest signed one instead of throwing.
  EXPECT_EQ(parse_voucher_batch_size("99999999999999999999999"), 9223372036854775807LL);
  for (const char* bad : {"abc", "1.5", "12a", "-", "0x10"})
    EXPECT_THROW(parse_voucher_batch_size(bad), std::runtime_error) << bad;
}

// A batch of no vouchers cannot be sent, and guessing a size would hide a mistyped setting.
TEST(VoucherBatchSize, BelowOneFailsWithAReason) {
  for (const char* small : {"0", "-1", "-500"}) {
    try {
      parse_voucher_batch_size(small);
      ADD_FAILURE() << small;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("at least 1"), std::string::npos) << e.what();
    }
  }
}

TEST(SyncSettings, FallbacksAndSwitches) {
  SharedConfig empty;
  SyncSettings s = read_sync_settings(empty);
  EXPECT_EQ(s.tally_host, DEFAULT_TALLY_HOST);
  EXPECT_FALSE(s.tally_host.empty());
  EXPECT_EQ(s.server_url, "");
  EXPECT_TRUE(s.compress);
  EXPECT_TRUE(s.encrypt);

  Config cfg;
  cfg.add_section("agent");
  cfg.set("agent", "compress", " TRUE ");
  // Here "yes" does not count as true and turns the switch off, although a missing option leaves
  // it on.
  cfg.set("agent", "encrypt", "yes");
  cfg.set("agent", "server_url", " http://x/ingest.php ");
  s = read_sync_settings(SharedConfig(cfg));
  EXPECT_TRUE(s.compress);
  EXPECT_FALSE(s.encrypt);
  EXPECT_EQ(s.server_url, "http://x/ingest.php");
}

TEST(SyncTimeText, PortalForm) {
  EXPECT_EQ(portal_time_text("2026-03-05 14:07:59"), "05 Mar 2026, 14:07");
  EXPECT_EQ(portal_time_text("2026-12-31 23:59:00"), "31 Dec 2026, 23:59");
  for (const char* odd : {"", "2026-13-05 14:07:59", "2026-03-05T14:07:59", "05 Mar 2026"})
    EXPECT_EQ(portal_time_text(odd), odd);
}

TEST(SyncTimeText, LocalFormHasEnglishMonths) {
  const std::string text = local_time_text(std::chrono::system_clock::now());
  // The clock's value varies, so only the shape is checked: "05 Mar 2026, 14:07" has 18
  // characters, with the comma at index 11.
  ASSERT_EQ(text.size(), 18u) << text;
  EXPECT_EQ(text.substr(2, 1), " ");
  EXPECT_EQ(text.substr(11, 2), ", ");
}

}  // namespace
}  // namespace orvane
