// A URL that a text quotes shows its user name, password and query values as "***".
#include "app/log/url_masking.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(UrlMasking, UserPasswordAndQueryValuesShowAsMasked) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://agent:pw-9931@portal.example/orvane/api/ingest.php?token=tok-5521",
       "https://***:***@portal.example/orvane/api/ingest.php?token=***"},
      {"server_url=http://agent@127.0.0.1:8080/api?uid=7&key=k-1&empty=&flag#top, next",
       "server_url=http://***@127.0.0.1:8080/api?uid=***&key=***&empty=&***#top, next"},
      {"Testing: http://h/api/debug.php?uid=7&key=abc (\"http://u:p@h2\")",
       "Testing: http://h/api/debug.php?uid=***&key=*** (\"http://***:***@h2\")"},
      {"<a href=\"https://h/x?a=1&amp;key=s3\">", "<a href=\"https://h/x?a=***&amp;key=***\">"},
      {"two: http://a:b@h1/p and ftp://c@h2?x=y",
       "two: http://***:***@h1/p and ftp://***@h2?x=***"},
      {"no credentials: http://127.0.0.1:9000 and https://h/p/",
       "no credentials: http://127.0.0.1:9000 and https://h/p/"},
      {"not a URL: a://, ://x, key=value", "not a URL: a://, ://x, key=value"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(with_url_credentials_masked(text), shown);
}

}  // namespace
}  // namespace orvane
