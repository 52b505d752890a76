/*
 * Pins down how a watermark held in the Config, or sent by the portal as JSON, becomes an AlterId.
 * Table rows pair a raw value with the decimal text expected back, so dropped signs, blanks and
 * leading zeros show in the comparison. Each stored value is read twice from the same Config,
 * leniently and strictly; the two readings part only on unreadable text, where one gives zero and
 * the other throws. In the portal table nothing throws, and a value that cannot be used becomes
 * zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/configuration/config.h"
#include "sync/watermarks.h"

namespace orvane {
namespace {

Config with_agent_value(const std::string& key, const std::string& value) {
  Config cfg;
  cfg.add_section("agent");
  cfg.set("agent", key, value);
  return cfg;
}

TEST(StoredWatermark, Readings) {
  struct Case {
    std::string value;
    std::string expected;  // "fail" when the headless reading fails
  };
  // Blank and negative values are readable and give zero in both readings, while a lone sign or a
  // blank between digits counts as unreadable.
  const std::vector<Case> cases = {
      {"", "0"},
      {"   ", "0"},
      {"812", "812"},
      {"  812  ", "812"},
      {"+5", "5"},
      {"-5", "0"},
      {"007", "7"},
      {"abc", "fail"},
      {"12a", "fail"},
      {"1 2", "fail"},
      {"1.5", "fail"},
      {"+", "fail"},
      // The largest value a 64-bit counter holds; beyond it no Tally can have given it out.
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "fail"},
      {"123456789012345678901234567890123456789", "fail"},
  };
  for (const Case& c : cases) {
    const Config cfg = with_agent_value("last_voucher_alterid__x", c.value);
    const AlterId desktop =
        read_stored_watermark(cfg, "last_voucher_alterid__x", WatermarkReading::lenient);
    if (c.expected == "fail") {
      // Zero is required here, not the digits ahead of the bad character: "12a" must not come back
      // as 12.
      EXPECT_TRUE(desktop.is_zero()) << c.value;
      EXPECT_THROW(read_stored_watermark(cfg, "last_voucher_alterid__x", WatermarkReading::strict),
                   WatermarkError)
          << c.value;
    } else {
      EXPECT_EQ(desktop.str(), c.expected) << c.value;
      EXPECT_EQ(
          read_stored_watermark(cfg, "last_voucher_alterid__x", WatermarkReading::strict).str(),
          c.expected)
          << c.value;
    }
  }
}

TEST(StoredWatermark, AbsentKeyOrSectionReadsZero) {
  // Strict is the reading that can throw, so using it here shows that a missing section or key
  // does not count as unreadable text.
  EXPECT_TRUE(read_stored_watermark(Config{}, "k", WatermarkReading::strict).is_zero());
  EXPECT_TRUE(read_stored_watermark(with_agent_value("other", "5"), "k", WatermarkReading::strict)
                  .is_zero());
}

TEST(PortalWatermark, Readings) {
  using nlohmann::json;
  // A JSON number loses its fraction, so 870.9 gives 870, but the string "8.7" gives zero, as text
  // must be whole digits apart from a sign and outer blanks. A true is zero too, not 1.
  const std::vector<std::pair<json, std::string>> cases = {
      {json(), "0"},
      {json(false), "0"},
      {json(true), "0"},
      {json(0), "0"},
      {json(""), "0"},
      {json(870), "870"},
      {json("870"), "870"},
      {json(" 870 "), "870"},
      {json("+870"), "870"},
      {json(-3), "0"},
      {json("-3"), "0"},
      {json(870.9), "870"},
      {json(0.5), "0"},
      {json(-2.5), "0"},
      // Beyond any AlterID Tally can hold: no evidence, and as a watermark it would freeze it.
      {json(1e20), "0"},
      {json(9223372036854775807LL), "9223372036854775807"},
      {json("abc"), "0"},
      {json("87 0"), "0"},
      {json("8.7"), "0"},
      {json::array({1}), "0"},
      {json::object({{"a", 1}}), "0"},
      {json(18446744073709551615ULL), "0"},
      {json("99999999999999999999999999"), "0"},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(read_portal_watermark(value).str(), expected) << value.dump();
}

TEST(StoreCompanyWatermark, CreatesTheSectionWhenMissing) {
  Config cfg;
  store_company_watermark(cfg, "x", AlterId(12));
  EXPECT_EQ(cfg.get("agent", "last_voucher_alterid__x"), "12");
}

}  // namespace
}  // namespace orvane
