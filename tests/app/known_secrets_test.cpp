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

// An HTML page or an XML reply writes "&", "<", ">" and quotes as references, by name or by
// number, sometimes escaped twice: the value is masked in each, nothing of it left.
TEST(KnownSecrets, AValueWrittenWithCharacterReferencesIsMasked) {
  const std::string secret = "Hx&<7>\"q'-ref";
  remember_secret(secret);
  const Quoted cases[] = {
      {"htmlspecialchars", "<p>Key Hx&amp;&lt;7&gt;&quot;q&#039;-ref refused</p>"},
      {"XML", "<error>Hx&amp;&lt;7&gt;&quot;q&apos;-ref</error>"},
      {"decimal references", "Hx&#38;&#60;7&#62;&#34;q&#39;-ref"},
      {"hexadecimal references", "Hx&#x26;&#X3C;7&#x3e;&#x22;q&#x27;-ref"},
      {"every character a reference",
       "&#72;&#120;&#38;&#60;&#55;&#62;&#34;&#113;&#39;&#45;&#114;"
       "&#101;&#102;"},
      {"escaped twice", "Hx&amp;amp;&amp;lt;7&amp;gt;&amp;quot;q&amp;#039;-ref"},
      {"inside a JSON text in a page",
       R"({&quot;error&quot;:&quot;Hx&amp;&lt;7&gt;\&quot;q'-ref&quot;})"},
  };
  for (const auto& [form, text] : cases) {
    const std::string masked = mask_known_secrets(text);
    EXPECT_THAT(masked, HasSubstr(std::string(MASKED_VALUE))) << form;
    EXPECT_THAT(masked, Not(HasSubstr("Hx"))) << form << ": " << masked;
    EXPECT_THAT(masked, Not(HasSubstr("&#72;"))) << form << ": " << masked;
    EXPECT_THAT(masked, Not(HasSubstr("-ref"))) << form << ": " << masked;
  }
  EXPECT_EQ(mask_known_secrets("<p>Key Hx&amp;&lt;7&gt;&quot;q&#039;-ref refused &amp; more</p>"),
            "<p>Key *** refused &amp; more</p>");
}

// An excerpt is cut after masking: a value the cut crosses is masked whole, never shown minus
// its last characters, wherever the cut falls in it and however long the text.
TEST(KnownSecrets, AnExcerptMasksAValueThatItsCutCrosses) {
  const std::string secret = "Cut-secret-4471-\xC3\xA9nd";
  remember_secret(secret);
  for (const std::size_t chars : {std::size_t{300}, std::size_t{400}, std::size_t{2000}})
    for (std::size_t before = chars - 12; before <= chars; ++before) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{50}, std::size_t{200000}}) {
        const std::string text = std::string(before, 'a') + secret + std::string(after, 'b');
        const std::string excerpt = masked_excerpt(text, chars);
        const std::string prefix = masked_prefix(text, chars);
        EXPECT_THAT(prefix, Not(HasSubstr("Cut-"))) << chars << " " << before;
        EXPECT_THAT(excerpt, Not(HasSubstr("Cut-"))) << chars << " " << before;
        EXPECT_EQ(excerpt.rfind(prefix, 0), 0u);
        if (after == 200000) {
          EXPECT_THAT(excerpt, HasSubstr(" more characters)")) << chars << " " << before;
        }
      }
    }
  EXPECT_EQ(masked_prefix("aaaa " + secret + " bbbb", 8), "aaaa ***");
  EXPECT_EQ(masked_excerpt("aaaa " + secret + " bbbb", 8), "aaaa ***… (5 more characters)");
  EXPECT_EQ(masked_excerpt("short " + secret, 2000), "short ***");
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
