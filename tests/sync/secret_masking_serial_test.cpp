// The real `orvane-agent --once` against a portal whose errors quote the agent's credentials in
// the forms servers use (PHP's print_r and var_dump, an SQL error, prose, a form echoed back):
// none of them reaches the log in any form.
#include <ostream>

#include <nlohmann/json.hpp>

#include "portal/portal_registry.h"
#include "support/sync_sims_test.h"

namespace orvane {
namespace {

constexpr long long kMaskedCompanyId = 61;

// As PHP's htmlspecialchars writes a text into a page.
std::string html_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#039;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "&", quotes and blanks as decimal references, as some XML writers have them.
std::string numeric_references(const std::string& text) {
  std::string out;
  for (const char c : text)
    out += c == '&' || c == '"' || c == ' ' ? "&#" + std::to_string(static_cast<int>(c)) + ";"
                                            : std::string(1, c);
  return out;
}

// Registry credentials with characters that each form writes differently.
const std::string kMasterKey =
    "MK-key/\"q\"+\xC3\xBC"
    "9";
const std::string kMasterSecret =
    "MS-sec&\"r\" /\xC3\xA9"
    "42";

struct Pair {
  std::string key;
  std::string secret;
};

// What a server writes when it quotes two credentials, in one form.
struct Quoting {
  const char* name;
  std::string (*text)(const Pair&);
};

const Quoting kQuotings[] = {
    {"print_r",
     [](const Pair& p) {
       return "Array\n(\n    [key] => " + p.key + "\n    [secret] => " + p.secret + "\n)\n";
     }},
    {"var_dump",
     [](const Pair& p) {
       return "array(2) {\n  [\"key\"]=>\n  string(" + std::to_string(p.key.size()) + ") \"" +
              p.key + "\"\n  [\"secret\"]=>\n  string(" + std::to_string(p.secret.size()) + ") \"" +
              p.secret + "\"\n}\n";
     }},
    {"sql_error",
     [](const Pair& p) {
       return "SQLSTATE[42000]: Syntax error near '" + p.key + "' AND pass = '" + p.secret + "'";
     }},
    {"prose",
     [](const Pair& p) {
       return "No account has the key " + p.key + " together with the secret " + p.secret + ".";
     }},
    {"url_encoded",
     [](const Pair& p) {
       return "Rejected request: " +
              form_urlencode({{"master_key", p.key}, {"master_secret", p.secret}, {"n", "1"}});
     }},
    // A framework's error page: PHP's htmlspecialchars, and numeric references.
    {"html_page",
     [](const Pair& p) {
       return "<html><body><p>Key " + html_escaped(p.key) + " with secret " +
              numeric_references(p.secret) + " refused</p></body></html>";
     }},
};

// Inside a JSON string, without its quotes.
std::string json_escaped(const std::string& text) {
  const std::string json = nlohmann::json(text).dump();
  return json.substr(1, json.size() - 2);
}

// The value as the log could hold it: as is, as a form carries it, inside a JSON string, and
// inside a JSON string quoted in another.
std::vector<std::string> forms_of(const std::string& value) {
  return {value,
          form_urlencode({{"v", value}}).substr(2),
          json_escaped(value),
          json_escaped(json_escaped(value)),
          html_escaped(value),
          numeric_references(value)};
}

void expect_absent(const std::string& log, const std::string& value) {
  for (const std::string& form : forms_of(value)) EXPECT_THAT(log, Not(HasSubstr(form)));
}

// The case's name in test output, instead of its bytes.
void PrintTo(const Quoting& c, std::ostream* out) {
  *out << c.name;
}

class SecretsInPortalErrors : public ::testing::TestWithParam<Quoting> {};

// The registry's list answers with an error that quotes the registry identity of config.ini.
TEST_P(SecretsInPortalErrors, TheRegistrysErrorKeepsTheMasterKeyAndSecretOutOfTheLog) {
  SyncSims sims({"--companies", "1", "--vouchers", "5"});
  sims.write_config({{"master_key", kMasterKey}, {"master_secret", kMasterSecret}});
  sims.portal_fault({{"fault", "status"},
                     {"target", "companies"},
                     {"every", "1"},
                     {"error", GetParam().text({kMasterKey, kMasterSecret})}});
  const test::RunResult result = sims.run_agent_once();
  EXPECT_EQ(result.exit_code, exit_status::sync_failed) << result.err;
  const std::string log = sims.log_text();
  EXPECT_THAT(log, HasSubstr("[ERROR] Could not load company list: HTTP 500: "));
  EXPECT_THAT(log, HasSubstr("***"));
  expect_absent(log, kMasterKey);
  expect_absent(log, kMasterSecret);
}

// An upload answered with an error that quotes the company's keys from the registry's list.
TEST_P(SecretsInPortalErrors, AnUploadsErrorKeepsTheCompanysKeysOutOfTheLog) {
  SyncSims sims({"--companies", "1", "--vouchers", "5"});
  sims.add_company(kAcme, kMaskedCompanyId);
  sims.write_config();
  const Pair company{test::sim_api_key(kMaskedCompanyId), test::sim_secret_key(kMaskedCompanyId)};
  sims.portal_fault({{"fault", "status"},
                     {"target", "ingest"},
                     {"every", "1"},
                     {"error", GetParam().text(company)}});
  const test::RunResult result = sims.run_agent_once();
  EXPECT_EQ(result.exit_code, exit_status::sync_failed) << result.err;
  const std::string log = sims.log_text();
  EXPECT_THAT(log, HasSubstr("] Ledgers: {\"error\":\"HTTP 500: "));
  expect_absent(log, company.key);
  expect_absent(log, company.secret);
  expect_absent(log, test::SIM_MASTER_SECRET);
}

// The log quotes the first 400 characters of an error reply: a credential that the cut falls
// inside is masked whole, no first characters of it shown.
TEST(SecretsCutOff, AnErrorCutInsideAQuotedCredentialShowsNoPartOfIt) {
  SyncSims sims({"--companies", "1", "--vouchers", "5"});
  sims.write_config({{"master_key", kMasterKey}, {"master_secret", kMasterSecret}});
  // The key over and over, with filler between, so that the 400th character of the reply falls
  // inside one of them (the reply's JSON writes the key's quotes as \").
  std::string keys;
  for (int i = 0; i < 60; ++i) keys += kMasterKey + std::string(10, 'x');
  sims.portal_fault(
      {{"fault", "status"}, {"target", "companies"}, {"every", "1"}, {"error", keys}});
  const test::RunResult result = sims.run_agent_once();
  EXPECT_EQ(result.exit_code, exit_status::sync_failed) << result.err;
  const std::string log = sims.log_text();
  const std::string said = "[ERROR] Could not load company list: HTTP 500: ";
  const std::size_t line = log.find(said);
  ASSERT_NE(line, std::string::npos) << log;
  std::string excerpt = log.substr(line + said.size(), log.find('\n', line) - line - said.size());
  if (excerpt.ends_with('\r')) excerpt.pop_back();  // the log's CR LF on Windows
  const std::size_t quoted = excerpt.find("\"error\":\"");
  ASSERT_NE(quoted, std::string::npos) << excerpt;
  // Only masks and filler after the error's opening quote: not one character of the key.
  EXPECT_EQ(excerpt.find_first_not_of("*x", quoted + 9), std::string::npos) << excerpt;
  EXPECT_THAT(excerpt, HasSubstr("***"));
}

INSTANTIATE_TEST_SUITE_P(Quoted, SecretsInPortalErrors, ::testing::ValuesIn(kQuotings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
