/*
 * Checks how the text of config.ini becomes a Config, and when that text is refused. The
 * ConfigFile tests write a file into a temporary folder and read it back with load_cfg(), which
 * lays the file's values over the twelve defaults; other tests use parse_ini() or a bare Config
 * without any file. Faults arrive as ConfigError with line, fault and path, and the source file
 * must stay untouched. is_configured() is asked about the same path, so it meets the same absent,
 * broken or half-filled files.
 */
#include <gtest/gtest.h>

#include "app/configuration/config.h"
#include "app/configuration/ini_reader.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// The temporary folder starts without a config.ini, which the test for the absent file relies on.
class ConfigFile : public ::testing::Test {
 protected:
  Config load(std::string_view text) {
    test::write_file(file(), text);
    return load_cfg(file());
  }
  std::filesystem::path file() const { return dir_ / "config.ini"; }

  test::TempDir dir_;
};

struct LoadCase {
  const char* lines;  // the lines after "[agent]"
  const char* option;
  const char* value;
};

// master_key shows what the reader itself does, while options such as api_key are cleaned up
// further. So "abc;xyz" stays whole in master_key, where a comment needs white space before it,
// but is cut to "abc" in api_key. The clean-up also joins runs of white space, line breaks
// included: "a" continued by "b" gives "a b" in api_key, but keeps its line break in master_key.
TEST_F(ConfigFile, LoadsEachLineToItsValue) {
  const LoadCase cases[] = {
      // the clean-up of tally_host, server_url, user_id, api_key, secret_key, interval_min
      {"master_key = abc ;xyz", "master_key", "abc"},
      {"master_key = abc;xyz", "master_key", "abc;xyz"},
      {"api_key = abc;xyz", "api_key", "abc"},
      {"secret_key = k#x", "secret_key", "k"},
      {"api_key = a   b", "api_key", "a b"},
      {"api_key = a\t \tb ", "api_key", "a b"},
      {"interval_min = 10;minutes", "interval_min", "10"},
      // delimiters: the first "=" or ":" ends the name
      {"master_key: v", "master_key", "v"},
      {"master_key=v", "master_key", "v"},
      {"master_key = a:b=c", "master_key", "a:b=c"},
      {"master_key : a = b", "master_key", "a = b"},
      {"master_key =", "master_key", ""},
      {"master_key = 100% %(x)s", "master_key", "100% %(x)s"},
      // inline comments only at the start or after white space
      {"master_key = a #c", "master_key", "a"},
      {"master_key = a\t;c", "master_key", "a"},
      {"master_key = a#c;d", "master_key", "a#c;d"},
      {"master_key = v\r", "master_key", "v"},
      // full-line comments, also indented ones
      {"# master_key = x\n  ; master_key = y\nmaster_key = z", "master_key", "z"},
      // option names fold to lower case, also outside the Latin alphabet
      {"Tally_Host = http://h:9000", "tally_host", "http://h:9000"},
      {"LAST_VOUCHER_ALTERID__\xC3\x89"
       "COLE \xCE\x91\xCE\x92\xCE\x93 = 7",
       "last_voucher_alterid__\xC3\xA9"
       "cole \xCE\xB1\xCE\xB2\xCE\xB3",
       "7"},
      // continuation lines: deeper indentation, inner empty lines kept, trailing ones dropped,
      // comment lines skipped
      {"master_key = first\n  second\n\n\tthird\n\n", "master_key", "first\nsecond\n\nthird"},
      {"master_key = a\n  # note\n  b ;c", "master_key", "a\nb"},
      {"  master_key = a\n  not_more = b", "master_key", "a"},
      {"  master_key = a\n   [agent]", "master_key", "a\n[agent]"},
      {"api_key = a\n  b", "api_key", "a b"},
  };
  for (const LoadCase& c : cases) {
    const Config cfg = load(std::string("[agent]\n") + c.lines + "\n");
    // Checked first because get() without a fallback throws for an option that is not there, which
    // would end the table early.
    ASSERT_TRUE(cfg.has_option("agent", c.option)) << c.lines;
    EXPECT_EQ(cfg.get("agent", c.option), c.value) << c.lines;
  }
}

TEST_F(ConfigFile, AbsentFileGivesTheTwelveDefaults) {
  const Config cfg = load_cfg(file());
  ASSERT_EQ(cfg.sections().size(), 1u);
  EXPECT_EQ(cfg.sections()[0].name, "agent");
  EXPECT_EQ(cfg.sections()[0].options, config_defaults());
  // The defaults already name a server, yet without credentials that does not count as configured.
  EXPECT_FALSE(is_configured(file()));
}

// A config.ini that is there but cannot be read is not taken for a fresh install: the agent
// would run unconfigured and the next save would replace whatever the file holds.
TEST_F(ConfigFile, AFolderInPlaceOfTheFileIsAnErrorNamingIt) {
  std::filesystem::create_directory(file());
  try {
    load_cfg(file());
    ADD_FAILURE() << "a folder was read as config.ini";
  } catch (const ConfigError& e) {
    EXPECT_EQ(std::string(e.what()),
              "config.ini: cannot be read: it is not a file (" + file().string() + ")");
  }
  // Here too an unreadable file must not pass for "not configured", so the question is answered
  // with the error and not with false.
  EXPECT_THROW(is_configured(file()), ConfigError);
}

// The mark is the three bytes before "[". If they stayed in the text, the first line would no
// longer start as a section header.
TEST_F(ConfigFile, AByteOrderMarkAtTheStartIsNoPartOfTheText) {
  const Config cfg = load("\xEF\xBB\xBF[agent]\r\nmaster_key = k\r\n");
  EXPECT_EQ(cfg.get("agent", "master_key"), "k");
}

TEST(ConfigDefaults, AreTheTwelveKeysInOrderPointingAtThisMachine) {
  const char* keys[] = {"master_key", "master_secret",        "user_id",
                        "api_key",    "secret_key",           "server_url",
                        "tally_host", "interval_min",         "compress",
                        "encrypt",    "last_voucher_alterid", "voucher_batch_size"};
  const auto& defaults = config_defaults();
  // The sizes must agree before the loop, or keys[i] could run past the end of the array.
  ASSERT_EQ(defaults.size(), std::size(keys));
  for (std::size_t i = 0; i < defaults.size(); ++i) EXPECT_EQ(defaults[i].first, keys[i]);
  auto value = [&](std::string_view key) {
    for (const auto& [k, v] : defaults)
      if (k == key) return v;
    // A key that is missing yields a value no default has, so the comparison below fails with a
    // readable message.
    return std::string("?");
  };
  EXPECT_EQ(value("server_url"), "http://127.0.0.1/orvane/api/ingest.php");
  EXPECT_EQ(value("tally_host"), "http://127.0.0.1:9000");
  EXPECT_EQ(value("interval_min"), "5");
  EXPECT_EQ(value("compress"), "true");
  EXPECT_EQ(value("encrypt"), "true");
  EXPECT_EQ(value("voucher_batch_size"), "500");
}

// The file's sections come after the default one, even though [zeta] stands first in the text.
// [Agent] is a section of its own, so its "other" does not overwrite the key in [agent].
TEST_F(ConfigFile, KeepsUnknownSectionsAndOptionsInFileOrder) {
  const Config cfg = load(
      "[zeta]\nB = 2\na = 1\n[agent]\ncustom = x\nmaster_key = k\n[Agent]\nmaster_key = other\n");
  ASSERT_EQ(cfg.sections().size(), 3u);
  EXPECT_EQ(cfg.sections()[0].name, "agent");  // from the defaults, first
  EXPECT_EQ(cfg.sections()[1].name, "zeta");
  EXPECT_EQ(cfg.sections()[2].name, "Agent");  // section names keep their case
  EXPECT_EQ(cfg.sections()[1].options,
            (std::vector<std::pair<std::string, std::string>>{{"b", "2"}, {"a", "1"}}));
  const auto& agent = cfg.sections()[0].options;
  // Twelve defaults and "custom". A known option takes its new value in its default place, so
  // master_key stays first; an unknown one goes to the end.
  EXPECT_EQ(agent.size(), 13u);
  EXPECT_EQ(agent[0], (std::pair<std::string, std::string>{"master_key", "k"}));
  EXPECT_EQ(agent.back(), (std::pair<std::string, std::string>{"custom", "x"}));
}

// Lookup goes from the section's own option to [DEFAULT], then to the fallback argument, and
// throws if none was given. The section itself must exist: for "missing" even the shared value in
// [DEFAULT] does not count.
TEST(ConfigObject, DefaultSectionIsSeenFromEverySection) {
  Config cfg = parse_ini("[DEFAULT]\nshared = d\nown = from default\n[other]\nOWN = o\n");
  EXPECT_TRUE(cfg.has_option("other", "shared"));
  EXPECT_EQ(cfg.get("other", "Shared"), "d");
  EXPECT_EQ(cfg.get("other", "own"), "o");
  EXPECT_FALSE(cfg.has_option("missing", "shared"));
  EXPECT_THROW(cfg.get("missing", "shared"), std::out_of_range);
  EXPECT_EQ(cfg.get("missing", "shared", "fallback"), "fallback");
  EXPECT_EQ(cfg.get("other", "absent", "fallback"), "fallback");
  EXPECT_THROW(cfg.get("other", "absent"), std::out_of_range);
}

// "A" and "a" are one option, so the third set() replaces the first value and keeps it ahead of
// "b". Config stores blanks untouched; trimming is left to whoever reads the value.
TEST(ConfigObject, SetReplacesInPlaceOrAppendsAndNeedsTheSection) {
  Config cfg;
  EXPECT_THROW(cfg.set("agent", "a", "1"), std::out_of_range);
  cfg.add_section("agent");
  EXPECT_THROW(cfg.add_section("agent"), std::logic_error);
  cfg.set("agent", "A", "1");
  cfg.set("agent", "b", "2");
  cfg.set("agent", "a", "  stored as given  ");
  EXPECT_EQ(cfg.sections()[0].options, (std::vector<std::pair<std::string, std::string>>{
                                           {"a", "  stored as given  "}, {"b", "2"}}));
}

// The fault is a fragment that must occur in the message, and lines count from 1.
struct ErrorCase {
  const char* text;
  std::size_t line;
  const char* fault;
};

// A duplicate is reported at its second place, and API_KEY clashes with api_key because names are
// folded first. In "name ;x = v" the comment is cut off before the delimiter is sought, so no "="
// is left. "[]" is no header without a name and is therefore judged as an option line.
TEST_F(ConfigFile, RejectsInvalidFilesNamingLineAndFault) {
  const ErrorCase cases[] = {
      {"[agent]\nmaster_key = \xE9t\xE9\n", 2, "not valid UTF-8"},
      {"[agent]\napi_key = a\nAPI_KEY = b\n", 3,
       "option \"api_key\" given twice in section [agent]"},
      {"[agent]\n[x]\n[agent]\n", 3, "section [agent] given twice"},
      {"# note\nmaster_key = x\n[agent]\n", 2, "before the first section header"},
      {"  x = 1\n[agent]\n", 1, "before the first section header"},
      {"[agent]\njust some text\n", 2, "no \"=\" or \":\""},
      {"[agent]\nname ;x = v\n", 2, "no \"=\" or \":\""},
      {"[agent]\n = v\n", 2, "without a name"},
      {"[agent]\n[]\n", 2, "no \"=\" or \":\""},
  };
  for (const ErrorCase& c : cases) {
    test::write_file(file(), c.text);
    try {
      load_cfg(file());
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ConfigError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      EXPECT_NE(e.fault().find(c.fault), std::string::npos) << e.what();
      const std::string expected_start = "config.ini line " + std::to_string(c.line) + ": ";
      EXPECT_EQ(std::string(e.what()).rfind(expected_start, 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("(" + file().string() + ")"), std::string::npos);
    }
    EXPECT_EQ(test::read_file(file()), c.text);  // a rejected file is left as it was
  }
}

TEST(ConfigError, MessageReadsAsOneClearLine) {
  const ConfigError e(3, "option \"api_key\" given twice in section [agent]",
                      "/data/Orvane/config.ini");
  EXPECT_STREQ(e.what(),
               "config.ini line 3: option \"api_key\" given twice in section [agent] "
               "(/data/Orvane/config.ini)");
}

struct ConfiguredCase {
  const char* text;  // nullptr: no file
  bool configured;
};

// A file that does not mention server_url gets the default server, which is why credentials alone
// are enough; an empty or blank server_url replaces that default and leaves none. ";k" is a
// comment, so that master_key is empty, and [Agent] is not the section that is asked.
TEST_F(ConfigFile, IsConfiguredNeedsRegistryOrSingleAccountCredentialsAndAServer) {
  const ConfiguredCase cases[] = {
      {nullptr, false},
      {"[agent]\nmaster_key = k\nmaster_secret = s\n", true},
      {"[agent]\nmaster_key = k\nmaster_secret = s\nserver_url =\n", false},
      {"[agent]\nuser_id = u\napi_key = a\nserver_url =   \n", false},
      {"[agent]\nuser_id = u\napi_key = a\n", true},
      {"[agent]\nuser_id = u\n", false},
      {"[agent]\nmaster_key = k\n", false},
      {"[agent]\nmaster_key = ;k\nmaster_secret = s\n", false},
      {"[Agent]\nuser_id = u\napi_key = a\n", false},
  };
  for (const ConfiguredCase& c : cases) {
    // The file of the previous row has to go, or the row without a file would judge an old one.
    // Removing a file that is not there is no error.
    std::filesystem::remove(file());
    if (c.text) test::write_file(file(), c.text);
    EXPECT_EQ(is_configured(file()), c.configured) << (c.text ? c.text : "(no file)");
  }
}

}  // namespace
}  // namespace orvane
