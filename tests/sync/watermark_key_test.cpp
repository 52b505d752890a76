// The watermark key must read back as written through a real save and load of config.ini,
// whatever the company is called.
#include "sync/watermark_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/configuration/config.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "sync/watermarks.h"

namespace orvane {
namespace {

TEST(WatermarkKey, PlainNamesKeepTheirKey) {
  EXPECT_EQ(watermark_key(""), "last_voucher_alterid");
  EXPECT_EQ(watermark_key("Acme Traders"), "last_voucher_alterid__Acme Traders");
  EXPECT_EQ(watermark_key("R&D <Pune> [2024]"), "last_voucher_alterid__R&D <Pune> [2024]");
  EXPECT_EQ(watermark_key("50% Traders"), "last_voucher_alterid__50% Traders");
  EXPECT_EQ(watermark_key("Ünïcode Co"), "last_voucher_alterid__Ünïcode Co");
  // Tally lists "&" as "&amp;": a ";" that follows no blank opens no comment.
  EXPECT_EQ(watermark_key("Sharma &amp; Sons"), "last_voucher_alterid__Sharma &amp; Sons");
  EXPECT_EQ(watermark_key("A;B#C"), "last_voucher_alterid__A;B#C");
  EXPECT_EQ(watermark_key(" lead"), "last_voucher_alterid__ lead");
}

TEST(WatermarkKey, TroublesomeNamesAreEscaped) {
  EXPECT_EQ(watermark_key("A=B"), "last_voucher_alterid__%A%3DB");
  EXPECT_EQ(watermark_key("A ;B"), "last_voucher_alterid__%A %3BB");
  EXPECT_EQ(watermark_key("No #1"), "last_voucher_alterid__%No %231");
  EXPECT_EQ(watermark_key("trail "), "last_voucher_alterid__%trail%20");
  EXPECT_EQ(watermark_key("%lead"), "last_voucher_alterid__%%25lead");
  EXPECT_EQ(watermark_key("a:b%c"), "last_voucher_alterid__%a%3Ab%25c");
  EXPECT_EQ(watermark_key("two\nlines"), "last_voucher_alterid__%two%0Alines");
}

// A plain name may begin with the marker's text; it must never meet an escaped key.
TEST(WatermarkKey, PlainAndEscapedKeysNeverMeet) {
  EXPECT_NE(fold_option_name(watermark_key("%3D")), fold_option_name(watermark_key("=")));
  EXPECT_NE(fold_option_name(watermark_key("%25")), fold_option_name(watermark_key("%")));
}

class WatermarkRoundTrip : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path file = dir / "config.ini";
};

TEST_F(WatermarkRoundTrip, EveryNameReadsBackItsOwnWatermark) {
  const std::vector<std::string> names = {
      "Plain Co",       "A=B",         "A:B",           "x #tag",     "x ;note",
      "#hash first",    ";semi first", " leading",      "trailing ",  "\ttabbed\t",
      "two\nlines",     "cr\rname",    "50% Traders",   "%3D",        "=",
      "R&D <Pune>",     "[Section]",   "Ünïcode = Ltd", "nbsp\u00a0", "a\u2028b",
      "Straße & Söhne", "quote \"q\"", "back\\slash",   "x=1;y=2 #z"};
  Config cfg = load_cfg(file);
  for (std::size_t i = 0; i < names.size(); ++i)
    store_company_watermark(cfg, names[i], AlterId(1000 + i));
  save_cfg(cfg, file);

  const Config loaded = load_cfg(file);
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(read_stored_watermark(loaded, watermark_key(names[i]), WatermarkReading::strict),
              AlterId(1000 + i))
        << "name: " << names[i];
  // The single-account watermark is untouched by all of them.
  EXPECT_EQ(loaded.get("agent", "last_voucher_alterid"), "");
}

TEST_F(WatermarkRoundTrip, NamesDifferingOnlyInCaseShareOneWatermark) {
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {"ACME Traders", "acme traders"}, {"A=B Ltd", "a=b LTD"}, {"ÉCOLE", "école"}}) {
    Config cfg = load_cfg(file);
    store_company_watermark(cfg, first, AlterId(77));
    save_cfg(cfg, file);
    EXPECT_EQ(
        read_stored_watermark(load_cfg(file), watermark_key(second), WatermarkReading::strict),
        AlterId(77))
        << first << " / " << second;
  }
}

// Earlier builds escaped every name holding ";" or "#" or starting with a blank: their value is
// still found, and the next store moves it to the plain key.
TEST_F(WatermarkRoundTrip, AWatermarkUnderTheKeyOfEarlierBuildsMovesToThePlainKey) {
  struct Case {
    const char* name;
    const char* earlier_key;
  };
  const Case cases[] = {
      {"Sharma &amp; Sons", "last_voucher_alterid__%Sharma &amp%3B Sons"},
      {"#1 Traders", "last_voucher_alterid__%%231 Traders"},
      {" Lead Co", "last_voucher_alterid__%%20Lead Co"},
  };
  for (const Case& c : cases) {
    test::write_file(file,
                     std::string("[agent]\n") + c.earlier_key + " = 600\n" + "voucher_resend_from" +
                         std::string(c.earlier_key).substr(WATERMARK_KEY_BASE.size()) + " = 400\n");
    Config cfg = load_cfg(file);
    EXPECT_EQ(read_company_watermark(cfg, c.name, WatermarkReading::strict), AlterId(600))
        << c.name;
    EXPECT_EQ(read_resend_hold(cfg, c.name), AlterId(400)) << c.name;
    store_company_watermark(cfg, c.name, AlterId(650));
    clear_resend_hold(cfg, c.name);
    save_cfg(cfg, file);
    const Config saved = load_cfg(file);
    EXPECT_EQ(saved.get("agent", watermark_key(c.name)), "650") << c.name;
    EXPECT_FALSE(saved.has_option("agent", c.earlier_key)) << c.name;
    EXPECT_EQ(read_resend_hold(saved, c.name), std::nullopt) << c.name;
    EXPECT_EQ(read_company_watermark(saved, c.name, WatermarkReading::strict), AlterId(650));
  }
}

// A plain key wins over a value of earlier builds still in the file.
TEST_F(WatermarkRoundTrip, ThePlainKeyWinsOverTheKeyOfEarlierBuilds) {
  test::write_file(file,
                   "[agent]\nlast_voucher_alterid__%Sharma &amp%3B Sons = 450\n"
                   "last_voucher_alterid__Sharma &amp; Sons = 600\n");
  EXPECT_EQ(read_company_watermark(load_cfg(file), "Sharma &amp; Sons", WatermarkReading::strict),
            AlterId(600));
}

}  // namespace
}  // namespace orvane
