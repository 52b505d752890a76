/*
 * Checks how the [agent] options of a Config become typed settings, and which values draw a
 * warning on the way. Tables pair one option's text with its outcome; agent_section() turns the
 * pair into a Config in memory and read_agent_settings() reads it, with no file involved. A
 * strange value is not thrown back at the caller: it yields a usable setting or a recorded fault,
 * and odd_values carries the wording for the user.
 */
#include "app/configuration/agent_settings.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// The section has to be added before the options, since set() throws for a section that is not
// there. Options left out of the list stay absent, so the reader's own fallbacks apply to them.
Config agent_section(std::initializer_list<std::pair<const char*, const char*>> options) {
  Config cfg;
  cfg.add_section("agent");
  for (const auto& [key, value] : options) cfg.set("agent", key, value);
  return cfg;
}

// What each odd value is read as, and the one warning it gets.
struct OddCase {
  const char* key;
  const char* value;
  const char* warning;  // empty: the value reads as meant
};

// The whole list of warnings is compared, so a second warning fails the case too. Letter case and
// outer blanks are not odd ("FALSE", " True "), nor is an empty batch size, but an empty encrypt
// is. The line break inside "on\nyes" comes out as a space, which keeps the warning on one line.
TEST(AgentSettings, EachOddValueKeepsItsReadingAndGetsOneWarning) {
  const OddCase cases[] = {
      {"encrypt", "yes", R"(encrypt = "yes" is read as off; write true to encrypt uploads)"},
      {"encrypt", "", R"(encrypt = "" is read as off; write true to encrypt uploads)"},
      {"compress", "1", R"(compress = "1" is read as off; write true to compress uploads)"},
      {"compress", "FALSE", ""},
      {"encrypt", " True ", ""},
      {"interval_min", "ten",
       R"(interval_min = "ten" is read as 5 minutes; write a whole number of minutes, 1 or more)"},
      {"interval_min", "0",
       R"(interval_min = "0" is read as 1 minute; write a whole number of minutes, 1 or more)"},
      {"interval_min", "1", ""},
      {"voucher_batch_size", "0",
       R"(voucher_batch_size = "0" is read as no batch size, so every voucher export fails; )"
       R"(write a whole number of vouchers, 1 or more)"},
      {"voucher_batch_size", "1.5",
       R"(voucher_batch_size = "1.5" is read as no batch size, so every voucher export fails; )"
       R"(write a whole number of vouchers, 1 or more)"},
      {"voucher_batch_size", "", ""},
      {"voucher_batch_size", "200", ""},
      {"encrypt", "on\nyes", R"(encrypt = "on yes" is read as off; write true to encrypt uploads)"},
  };
  for (const OddCase& c : cases) {
    const AgentSettings settings = read_agent_settings(agent_section({{c.key, c.value}}));
    std::vector<std::string> warnings;
    for (const OddSetting& odd : settings.odd_values) warnings.push_back(odd.text());
    // An empty text stands for no warning: its first character is the terminating zero, so the
    // expected list is empty.
    const std::vector<std::string> expected =
        *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{};
    EXPECT_EQ(warnings, expected) << c.key << " = " << c.value;
  }
}

struct ReadingCase {
  const char* key;
  const char* value;
  bool compress;
  bool encrypt;
  int interval_seconds;
  long long batch_size;
  const char* batch_fault;
};

// Minutes become seconds: 15 gives 900, and -3 is raised to 1 minute, so 60. The huge interval
// stops at 2147483640, which is 35791394 whole minutes and the last multiple of 60 that fits a
// 32-bit int. The huge batch size stops at the largest 64-bit signed number.
TEST(AgentSettings, Readings) {
  const ReadingCase cases[] = {
      {"compress", " TRUE ", true, true, 300, 500, ""},
      {"compress", "false", false, true, 300, 500, ""},
      {"encrypt", "yes", true, false, 300, 500, ""},
      {"interval_min", "15", true, true, 900, 500, ""},
      {"interval_min", "-3", true, true, 60, 500, ""},
      {"interval_min", "99999999999999999999", true, true, 2147483640, 500, ""},
      {"voucher_batch_size", " +7 ", true, true, 300, 7, ""},
      {"voucher_batch_size", "99999999999999999999999", true, true, 300, 9223372036854775807LL, ""},
      {"voucher_batch_size", "-1", true, true, 300, 500,
       R"(voucher_batch_size "-1" must be at least 1)"},
      {"voucher_batch_size", "0x10", true, true, 300, 500,
       R"(voucher_batch_size "0x10" is not a whole number)"},
  };
  for (const ReadingCase& c : cases) {
    const AgentSettings s = read_agent_settings(agent_section({{c.key, c.value}}));
    EXPECT_EQ(s.compress, c.compress) << c.key << " = " << c.value;
    EXPECT_EQ(s.encrypt, c.encrypt) << c.key << " = " << c.value;
    EXPECT_EQ(s.sync_interval_seconds, c.interval_seconds) << c.key << " = " << c.value;
    EXPECT_EQ(s.voucher_batch_size, c.batch_size) << c.key << " = " << c.value;
    // A rejected batch size leaves 500 in the number, so the number alone does not tell a good
    // value from a bad one; the fault text does.
    EXPECT_EQ(s.voucher_batch_size_fault, c.batch_fault) << c.key << " = " << c.value;
  }
}

TEST(AgentSettings, FallbacksAndTrimming) {
  // A Config without an [agent] section is accepted: the reader falls back instead of throwing.
  const AgentSettings none = read_agent_settings(Config{});
  EXPECT_EQ(none.tally_host, DEFAULT_TALLY_HOST);
  EXPECT_EQ(none.server_url, "");
  EXPECT_TRUE(none.compress);
  EXPECT_TRUE(none.encrypt);
  EXPECT_EQ(none.sync_interval_seconds, DEFAULT_SYNC_INTERVAL_MINUTES * 60);
  EXPECT_EQ(none.voucher_batch_size, DEFAULT_VOUCHER_BATCH_SIZE);
  EXPECT_TRUE(none.odd_values.empty());
  EXPECT_FALSE(none.has_registry());

  const AgentSettings set = read_agent_settings(agent_section({{"server_url", " http://x/i.php "},
                                                               {"master_key", " mk "},
                                                               {"master_secret", "ms"},
                                                               {"tally_host", ""}}));
  EXPECT_EQ(set.server_url, "http://x/i.php");
  EXPECT_EQ(set.master_key, "mk");
  EXPECT_EQ(set.tally_host, "");  // written empty: read as written
  EXPECT_TRUE(set.has_registry());
}

// A fresh config.ini holds every default: no warning for a user who never touched a setting.
TEST(AgentSettings, DefaultsAreNotOdd) {
  EXPECT_TRUE(read_agent_settings(config_from_text("")).odd_values.empty());
}

}  // namespace
}  // namespace orvane
