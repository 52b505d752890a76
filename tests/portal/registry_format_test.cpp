/*
 * Pins down the text the registry calls are built from, with no server involved: the URL-encoded
 * form, the JSON list of companies and the address derived from the server URL. The expectations
 * are exact strings, so a change in spacing, order or letter case of an escape fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "portal/portal_registry.h"

namespace orvane {
namespace {

TEST(FormEncoding, KeepsUnreservedBytesAndPercentEncodesTheRestUpperCase) {
  EXPECT_EQ(form_urlencode({{"name", "a b&c\xC3\xA9"}}), "name=a+b%26c%C3%A9");
  EXPECT_EQ(form_urlencode({{"k", "AZaz09_.-~"}, {"x y", "=/+%"}}),
            "k=AZaz09_.-~&x+y=%3D%2F%2B%25");
  EXPECT_EQ(form_urlencode({}), "");
  EXPECT_EQ(form_urlencode({{"e", ""}}), "e=");
}

TEST(CompaniesJson, IsOneAsciiLineInTheGivenOrder) {
  EXPECT_EQ(companies_json({}), "[]");
  EXPECT_EQ(companies_json({{"Acme", "g-1"}}), R"([{"name": "Acme", "guid": "g-1"}])");
  // B stays ahead of A: the list is not sorted.
  EXPECT_EQ(companies_json({{"B", ""}, {"A", "x"}}),
            R"([{"name": "B", "guid": ""}, {"name": "A", "guid": "x"}])");
}

TEST(CompaniesJson, EscapesEverythingBeyondAscii) {
  struct Case {
    std::string name;
    std::string json;
  };
  // The emoji is U+1F600: less 0x10000 that is 0xF600, whose upper ten bits give d83d and lower
  // ten de00. The byte 0x7F is escaped although it is ASCII, while the slash stays as it is.
  const Case cases[] = {
      {"Caf\xC3\xA9", R"(Caf\u00e9)"},
      {"\xF0\x9F\x98\x80", R"(\ud83d\ude00)"},  // emoji as a surrogate pair
      {"\xE2\x82\xAC\x7F", R"(\u20ac\u007f)"},
      {"Say \"A\\B\"", R"(Say \"A\\B\")"},
      {"a\tb\x01/", R"(a\tb\u0001/)"},
      {"\xE9", R"(\ufffd)"},  // not UTF-8
  };
  for (const auto& c : cases) {
    const std::string json = companies_json({{c.name, ""}});
    EXPECT_EQ(json, R"([{"name": ")" + c.json + R"(", "guid": ""}])") << c.name;
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
    // it is unsigned, they fail the second.
    for (char ch : json) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << c.name;
  }
}

TEST(RegistryUrl, ComesFromTheServerUrl) {
  // A trailing ingest.php is replaced even inside a longer name, and a query is dropped. Any other
  // last part gives way as a whole, and a text without a slash gets one appended.
  const std::pair<std::string, std::string> cases[] = {
      {"https://portal.example/orvane/api/ingest.php",
       "https://portal.example/orvane/api/agent_companies.php"},
      {"https://portal.example/orvane/api/",
       "https://portal.example/orvane/api/agent_companies.php"},
      {"https://p.example/api/ingest.php?x=1", "https://p.example/api/agent_companies.php"},
      {"https://p.example/up/myingest.php", "https://p.example/up/myagent_companies.php"},
      {"https://p.example/api/upload", "https://p.example/api/agent_companies.php"},
      {"portal", "portal/agent_companies.php"},
  };
  for (const auto& [server, registry] : cases) EXPECT_EQ(agent_companies_url(server), registry);
}

}  // namespace
}  // namespace orvane
