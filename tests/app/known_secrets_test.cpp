// The credentials the process knows are masked in every text the log gets, in whatever form a
// reply quotes them.
#include "app/log/known_secrets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/configuration/config.h"
#include "app/log/activity_log.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A value with a blank, quotes, a slash, "&", "+" and a letter outside ASCII: each form of
// quoting writes it differently.
const std::string kSecret = "Zq \"7\"/x&y+\xC3\xBC-end";

struct Quoted {
  const char* form;
  std::string text;
};

TEST(KnownSecrets, EveryFormAReplyQuotesAValueInIsMasked) {
  remember_secret(kSecret);
  const Quoted cases[] = {
      {"print_r", "Array\n(\n    [master_secret] => " + kSecret + "\n)\n"},
      {"var_dump", "array(1) {\n  [\"master_secret\"]=>\n  string(17) \"" + kSecret + "\"\n}"},
      {"SQL error", "SQLSTATE[23000]: Duplicate entry '" + kSecret + "' for key 'secret'"},
      {"prose", "The secret " + kSecret + " does not match this account."},
      {"form, as the agent encodes it",
       "master_secret=Zq+%227%22%2Fx%26y%2B%C3%BC-end&action=list"},
      {"rawurlencode", "/auth/Zq%20%227%22%2Fx%26y%2B%C3%BC-end"},
      {"lower-case digits", "s=Zq+%227%22%2fx%26y%2b%c3%bc-end"},
      {"JSON", R"({"error":"bad secret Zq \"7\"/x&y+)"
               "\xC3\xBC"
               R"(-end"})"},
      {"PHP json_encode", R"({"error":"bad secret Zq \"7\"\/x&y+\u00fc-end"})"},
      {"Python json.dumps", R"({"error":"bad secret Zq \"7\"/x&y+\u00fc-end"})"},
  };
  for (const auto& [form, text] : cases) {
    const std::string masked = mask_known_secrets(text);
    EXPECT_THAT(masked, HasSubstr(std::string(MASKED_VALUE))) << form;
    EXPECT_THAT(masked, Not(HasSubstr("Zq"))) << form << ": " << masked;
  }
  EXPECT_EQ(mask_known_secrets("The secret " + kSecret + " does not match."),
            "The secret *** does not match.");
}

// Three characters occur in ordinary text so often that masking them would garble the log.
TEST(KnownSecrets, ValuesTooShortToHideAnythingStayAsTheyAre) {
  remember_secret("q7x");
  remember_secret("   ");
  EXPECT_EQ(mask_known_secrets("q7x and q7x4"), "q7x and q7x4");
}

// Whatever brings them, config.ini read or set by the dialog: the four credentials are known
// from then on; user_id names the account and stays readable.
TEST(KnownSecrets, CredentialsOfConfigIniAreKnownOnceReadOrSet) {
  const Config cfg = config_from_text(
      "[agent]\nmaster_key = MK-from-file-1\nmaster_secret = MS-from-file-2\n"
      "api_key = AK-from-file-3\nsecret_key = SK-from-file-4\nuser_id = USER-5\n");
  Config changed = cfg;
  changed.set("agent", "Master_Secret", "MS-set-later-6");
  EXPECT_EQ(mask_known_secrets("MK-from-file-1 MS-from-file-2 AK-from-file-3 SK-from-file-4 "
                               "MS-set-later-6 USER-5"),
            "*** *** *** *** *** USER-5");
}

TEST(KnownSecrets, TheLogWritesThemMasked) {
  test::TempDir dir;
  config_from_text("[agent]\nmaster_secret = log-secret-91\n");
  {
    ActivityLog log(dir / "orvane_agent.log");
    log.error("Could not load company list: HTTP 500: Duplicate entry 'log-secret-91'");
    log.log_append("Test with key=log-secret-91&uid=3 failed", "warn");
  }
  const std::string text = test::read_file_if_present(dir / "orvane_agent.log");
  EXPECT_THAT(text, HasSubstr("Duplicate entry '***'"));
  EXPECT_THAT(text, Not(HasSubstr("log-secret-91")));
}

}  // namespace
}  // namespace orvane
