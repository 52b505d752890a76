// What the log and the screen get of the portal's replies: the values of credential members
// masked, in parsed replies and in raw excerpts, whole or cut off.
#include "portal/credential_masking.h"

#include <gtest/gtest.h>

#include "app/log/known_secrets.h"
#include "portal/portal_exchange.h"
#include "portal/portal_reply.h"

namespace orvane {
namespace {

using nlohmann::json;

TEST(CredentialMasking, NamesOfCredentials) {
  for (const char* name :
       {"api_key", "secret_key", "master_key", "master_secret", "key", "API_KEY", "client_secret",
        "password", "db_passwd", "access_token", "apikey", "X-Api-Key", "Secret"})
    EXPECT_TRUE(is_credential_name(name)) << name;
  for (const char* name : {"ok", "error", "company_id", "name", "monkey", "keys", "auth",
                           "auth_error", "setup_url", "plan", ""})
    EXPECT_FALSE(is_credential_name(name)) << name;
}

TEST(CredentialMasking, ParsedReplyHasItsCredentialValuesMasked) {
  const json reply = json::parse(R"({"ok": true, "active": [{"company_id": 7, "name": "Acme",
      "api_key": "ak-7", "secret_key": "sk-7", "extra": {"token": 12, "password": ["a"]}},
      {"api_key": null, "secret_key": ""}], "master_secret": "ms"})");
  EXPECT_EQ(with_credentials_masked(reply), json::parse(R"({"ok": true, "active": [
      {"company_id": 7, "name": "Acme", "api_key": "***", "secret_key": "***",
       "extra": {"token": "***", "password": "***"}},
      {"api_key": null, "secret_key": ""}], "master_secret": "***"})"));
  EXPECT_EQ(PortalReply(reply).to_text().find("sk-7"), std::string::npos);
  EXPECT_EQ(PortalReply(json{{"error", {{"key", "k"}}}}).text("error"), R"({"key":"***"})");
}

TEST(CredentialMasking, RawExcerptsHaveTheirCredentialValuesMasked) {
  const std::pair<std::string, std::string> cases[] = {
      // The list after a PHP notice: the excerpt of a reply that is not JSON.
      {"\nNotice: Undefined index: plan in x.php\n{\"ok\":true,\"active\":[{\"company_id\":11,"
       "\"api_key\":\"key-11\",\"secret_key\":\"secret-11\"}]}",
       "\nNotice: Undefined index: plan in x.php\n{\"ok\":true,\"active\":[{\"company_id\":11,"
       "\"api_key\":\"***\",\"secret_key\":\"***\"}]}"},
      // Cut off inside the value: what there is of it is masked.
      {R"({"master_secret":"ms-0123)", R"({"master_secret":"***)"},
      {R"({"api_key" : "a\"b", "x": 1})", R"({"api_key" : "***", "x": 1})"},
      {R"({"token": 12345, "n": 2})", R"({"token": ***, "n": 2})"},
      {R"({"api_key":"","password":null})", R"({"api_key":"","password":***})"},
      // Forms and queries echoed in an error page, and JSON quoted inside a string.
      {"uid=3&key=s3cret&enc=1", "uid=3&key=***&enc=1"},
      {"Access denied: secret_key=abc; retry", "Access denied: secret_key=***; retry"},
      {R"({"error":"bad {\"api_key\":\"k-1\"}"})", R"({"error":"bad {\"api_key\":\"***\"}"})"},
      {R"({"secret": {"api_key": "x"}})", R"({"secret": {"api_key": "***"}})"},
      // Names that are no credentials, and credential names without a value, stay.
      {"Undefined index: api_key in /var/www/a.php", "Undefined index: api_key in /var/www/a.php"},
      {R"({"monkey":"m","auth_error":"Invalid credentials","ok":false})",
       R"({"monkey":"m","auth_error":"Invalid credentials","ok":false})"},
      {R"({"api_k)", R"({"api_k)"},
      {R"({"api_key":)", R"({"api_key":)"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(text_with_credentials_masked(text), masked);
}

TEST(CredentialMasking, ErrorsAndExcerptsOfExchangesAreMasked) {
  const std::string list = R"({"ok":true,"active":[{"api_key":"ak-1","secret_key":"sk-1"}]})";
  const PortalReply bad_json = portal_reply_from({200, "PHP Notice\n" + list}, nullptr);
  EXPECT_EQ(bad_json.error(), "Bad JSON: PHP Notice\n" + text_with_credentials_masked(list));
  const PortalReply http = portal_reply_from({500, list}, nullptr);
  EXPECT_EQ(http.error(), "HTTP 500: " + text_with_credentials_masked(list));
  // Cut at 300 characters inside the secret's value.
  const std::string padded =
      R"({"pad":")" + std::string(275, 'p') + R"(","secret_key":"sk-1234567"})";
  EXPECT_EQ(reply_excerpt(padded, 300),
            R"({"pad":")" + std::string(275, 'p') + R"(","secret_key":"***)");
  EXPECT_EQ(PortalReply(json{{"error", "bad api_key=ak-9"}}).error(), "bad api_key=***");
}

// Every excerpt of a reply masks before it cuts: a credential the cut crosses (at 300, 400 or
// 2,000 characters) shows no part of itself.
TEST(CredentialMasking, ExcerptsMaskACredentialTheirCutCrosses) {
  const std::string key = "cut-key-5170-\"x\"";
  remember_secret(key);
  // The key written again and again: whatever the cut, it falls inside one of them.
  std::string keys;
  for (int i = 0; i < 400; ++i) keys += key;
  const std::string quoted = json(keys).dump();
  const std::pair<const char*, std::string> excerpts[] = {
      {"Bad JSON, 300", bad_json_error("<html>" + keys, "")},
      {"HTTP status, 400", http_status_error(500, "Error " + keys)},
      {"error member, 2000", PortalReply(json{{"ok", false}, {"error", keys}}).error()},
      {"whole reply, 2000", PortalReply(json{{"ok", false}, {"detail", keys}}).excerpt()},
      {"raw excerpt", reply_excerpt(R"({"ok":false,"detail":)" + quoted, 777)},
  };
  for (const auto& [name, excerpt] : excerpts) {
    EXPECT_NE(excerpt.find("***"), std::string::npos) << name;
    EXPECT_EQ(excerpt.find("cut-"), std::string::npos) << name << ": " << excerpt;
    EXPECT_EQ(excerpt.find("5170"), std::string::npos) << name;
  }
}

// A page or an XML reply that quotes a credential member writes its quotes as references.
TEST(CredentialMasking, ValuesInQuotesWrittenAsReferencesAreMasked) {
  const std::pair<std::string, std::string> cases[] = {
      {"<pre>{&quot;api_key&quot;: &quot;ak 9&amp;1&quot;, &quot;ok&quot;: false}</pre>",
       "<pre>{&quot;api_key&quot;: &quot;***&quot;, &quot;ok&quot;: false}</pre>"},
      {"<secret_key>x</secret_key> token=&#39;t-55 1&#39;",
       "<secret_key>x</secret_key> token=&#39;***&#39;"},
      {"password = &#x22;pw 7&#x22; end", "password = &#x22;***&#x22; end"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(text_with_credentials_masked(text), masked);
}

}  // namespace
}  // namespace orvane
