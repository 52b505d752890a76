// `orvane-agent --check` against tally-sim and portal-sim: for each broken link, the line that
// names it, its next step and the exit status; and whatever it finds, it uploads nothing and
// leaves config.ini as it was.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>
#include <optional>
#include <sstream>

#include "app/headless_guard.h"
#include "app/lock_tries.h"
#include "support/agent_run.h"
#include "support/environment.h"
#include "support/file_io.h"
#include "support/sim_process.h"
#include "support/sync_sims_test.h"

namespace orvane {
namespace {

// The report's line that starts with the mark and names the subject, and the line after it
// (the next step of a WARN or FAIL); empty when there is none.
std::pair<std::string, std::string> report_line(const std::string& report, const std::string& mark,
                                                const std::string& subject) {
  // Returns the first matching line. The line after it is empty when the report ends there.
  std::istringstream lines(report);
  std::string line;
  // The mark fills a column of five: "OK" becomes "OK" and three spaces, "WARN" and "FAIL" get
  // one. The subject must follow directly, so the same words further along a line do not match.
  std::string padded = mark;
  padded.resize(5, ' ');
  while (std::getline(lines, line)) {
    if (line.starts_with(padded + subject)) {
      std::string next;
      std::getline(lines, next);
      return {line, next};
    }
  }
  return {};
}

// Reads the request count that portal-sim keeps under its "ingest" fault entry. No entry counts as
// not asked.
bool ingest_was_asked(const SyncSims& sims) {
  const nlohmann::json faults = sims.portal_state()["faults"];
  // The key is tested first because operator[] on a const json object must not be given a missing
  // key.
  return faults.contains("ingest") && faults["ingest"]["requests_seen"].get<int>() > 0;
}

// One row of the table below: how to start the simulators, what to break, and the line, next step
// and exit status that must come out.
struct CheckCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> tally_args;
  // Runs once the simulators are up and config.ini is written, so it can change either.
  std::function<void(SyncSims&)> arrange;
  const char* mark;
  const char* subject;  // the start of what the line names
  const char* found;    // part of what it says was found
  const char* next;     // part of the next step; "" for an OK line
  int status;
  bool hold_guard = false;  // another headless run of the user holds its guard meanwhile
};

// googletest finds this through the argument's namespace and prints the case name on failure, not
// the bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.name;
}

class AgentCheck : public ::testing::TestWithParam<CheckCase> {};

// Each case starts from a working set-up, breaks it with `arrange`, runs the real program once,
// and then checks both the report and the absence of side effects.
TEST_P(AgentCheck, NamesTheBrokenLinkAndItsNextStepWithoutSendingOrSaving) {
  const CheckCase& c = GetParam();
  SyncSims sims(c.tally_args);
  sims.add_company(kAcme, 11);
  sims.write_config();
#ifndef _WIN32
  chmod(sims.config_file().c_str(), 0600);
#endif
  // Must come before the snapshot below: what a case changes in config.ini, or its removal,
  // belongs to the state the check has to preserve.
  c.arrange(sims);
  const std::string config_before = test::read_file_if_present(sims.config_file());
  // Existence is recorded apart from the text, so a check that creates an empty config.ini where
  // there was none is noticed too.
  const bool had_config = std::filesystem::exists(sims.config_file());

  // This process takes the lock itself and keeps it while the agent runs as a separate process.
  std::optional<FileLock> guard =
      c.hold_guard ? try_file_lock(headless_guard_file(sims.app_dir())) : std::nullopt;
  // Stops the test if the lock was not obtained; the agent would otherwise meet no other run and
  // the case would prove nothing.
  ASSERT_EQ(guard.has_value(), c.hold_guard);
  const test::RunResult result = test::run_agent({"--check"}, sims.appdata());
  guard.reset();

  EXPECT_EQ(result.exit_code, c.status) << result.out << result.err;
  const auto [line, next] = report_line(result.out, c.mark, c.subject);
  // Stops here when the line is missing, and prints the report, since the checks below would
  // compare against empty strings.
  ASSERT_FALSE(line.empty()) << "no " << c.mark << " line for " << c.subject << " in\n"
                             << result.out;
  EXPECT_THAT(line, HasSubstr(c.found)) << result.out;
  // After an OK line comes simply the report's next line, so there is no next step to compare.
  if (*c.next) {
    EXPECT_THAT(next, HasSubstr(c.next)) << result.out;
  }
  // Holds in every case, including those where the settings are printed or the portal refuses the
  // credentials.
  EXPECT_THAT(result.out, Not(HasSubstr(test::SIM_MASTER_SECRET)));
  EXPECT_THAT(result.out, Not(HasSubstr(test::SIM_MASTER_KEY)));
  EXPECT_EQ(std::filesystem::exists(sims.config_file()), had_config);
  EXPECT_EQ(test::read_file_if_present(sims.config_file()), config_before);
  EXPECT_FALSE(ingest_was_asked(sims));
  // The log is where a check does leave a trace, even with config.ini missing or the guard held by
  // another run.
  EXPECT_THAT(sims.log_text(), HasSubstr("[INFO] Check ran: "));
}

const std::vector<std::string> kOneCompany = {"--companies", "1", "--vouchers", "5"};
// The second company lets a case close "Acme Traders" and still leave one open, or find a company
// open that was never added to the portal.
const std::vector<std::string> kTwoCompanies = {"--companies", "2", "--vouchers", "5"};

void nothing(SyncSims&) {}

// In this table OK and WARN lines go with exit_status::synced, so a warning alone does not fail
// the check. FAIL lines go with sync_failed, or with not_configured when config.ini is absent.
INSTANTIATE_TEST_SUITE_P(
    Links, AgentCheck,
    ::testing::Values(
        CheckCase{"AllWell", kOneCompany, nothing, "OK", "Company \"Acme Traders\"",
                  "active on the portal, open in Tally (watermark 0)", "", exit_status::synced},
        CheckCase{"SecretsMasked", kOneCompany, nothing, "OK", "Settings", "master_secret=***", "",
                  exit_status::synced},
        CheckCase{"SwitchNeitherTrueNorFalse", kOneCompany,
                  [](SyncSims& s) { s.set_option("encrypt", "yes"); }, "WARN", "Setting encrypt",
                  "\"yes\" is read as off", "write true to encrypt uploads", exit_status::synced},
        CheckCase{"NoConfig", kOneCompany,
                  [](SyncSims& s) { std::filesystem::remove(s.config_file()); }, "FAIL",
                  "config.ini at", "not found", "orvane-agent --setup",
                  exit_status::not_configured},
        CheckCase{"TallyDown", kOneCompany, [](SyncSims& s) { s.kill_tally(); }, "FAIL", "Tally at",
                  "not reachable", "start TallyPrime", exit_status::sync_failed},
        CheckCase{"WebPageOnTallysPort", kOneCompany,
                  [](SyncSims& s) {
                    // tally-sim keeps running and answers the company request with HTML, so the
                    // port is reachable and just the content tells that this is not Tally.
                    s.tally_control("body", {{"value", "html"}, {"target", "companies"}});
                  },
                  "FAIL", "Tally at", "another program answers with a web page",
                  "another program uses this port", exit_status::sync_failed},
        CheckCase{"NoCompanyOpen", kOneCompany,
                  [](SyncSims& s) {
                    // Closes the only company there is, which makes this a FAIL; with a second one
                    // still open, as in ActiveButClosed, it is a WARN.
                    s.tally_control("close", {{"company", kAcme}});
                  },
                  "FAIL", "Companies open in Tally", "none", "open the company in TallyPrime",
                  exit_status::sync_failed},
        CheckCase{"TallyInUtf16", kOneCompany,
                  [](SyncSims& s) {
                    // Not a fault: the reply must be read as well as before, and the line names
                    // the encoding.
                    s.tally_control("encoding", {{"value", "utf-16"}});
                  },
                  "OK", "Tally at", "encoding UTF-16", "", exit_status::synced},
        CheckCase{"PortalDown", kOneCompany,
                  [](SyncSims& s) {
                    // Nothing should be listening on a port that was just found free, so the
                    // connection itself fails and no HTTP error comes into play.
                    s.set_option("server_url",
                                 "http://127.0.0.1:" + std::to_string(test::free_loopback_port()) +
                                     "/orvane/api/ingest.php");
                  },
                  "FAIL", "Portal at", "not reachable", "check the internet connection",
                  exit_status::sync_failed},
        CheckCase{"CredentialsRefused", kOneCompany,
                  [](SyncSims& s) { s.set_option("master_secret", "not-the-secret"); }, "FAIL",
                  "Portal registry", "credentials not accepted", "master_key and master_secret",
                  exit_status::sync_failed},
        CheckCase{"ActiveButClosed", kTwoCompanies,
                  [](SyncSims& s) {
                    // The other company stays open, so the report gets past the list of open
                    // companies and warns about this one.
                    s.tally_control("close", {{"company", kAcme}});
                  },
                  "WARN", "Company \"Acme Traders\"", "active on the portal but not open in Tally",
                  "open \"Acme Traders\" in TallyPrime", exit_status::synced},
        CheckCase{"OpenButNotActive", kTwoCompanies, nothing, "WARN",
                  "Company \"Sharma & Sons <Retail>\"",
                  "open in Tally but not active on the portal", "activate", exit_status::synced},
        CheckCase{"AnotherRunHoldsTheGuard", kOneCompany, nothing, "FAIL", "Another scheduled run",
                  "in progress", "wait for it to end", exit_status::sync_failed, true}),
    [](const auto& info) { return std::string(info.param.name); });

// tls-relay's certificate is made on the spot: no system trusts it, as with a proxy that inspects
// HTTPS with a certificate of its own.
// A server_url that carries a user, a password or a token in its query: the report and the log
// show each as "***", the host and the path as they are.
TEST(AgentCheckUrl, TheServerUrlShowsItsUserPasswordAndQueryValuesMasked) {
  SyncSims sims(kOneCompany);
  sims.add_company(kAcme, 11);
  const std::string portal = sims.portal().url();  // http://127.0.0.1:PORT
  const std::string with_credentials =
      "http://agent:pw-9931@" + portal.substr(7) + "/orvane/api/ingest.php?token=tok-5521&v=2";
  sims.write_config({{"server_url", with_credentials}});
  const test::RunResult result = test::run_agent({"--check"}, sims.appdata());
  // Parameter names stay and each value is masked, even the harmless v=2: the mask does not depend
  // on what a parameter is called.
  const std::string shown =
      "http://***:***@" + portal.substr(7) + "/orvane/api/ingest.php?token=***&v=***";
  const auto [settings, next] = report_line(result.out, "OK", "Settings");
  EXPECT_THAT(settings, HasSubstr("server_url=" + shown)) << result.out;
  // Error output and the log are searched as well, since the address could be repeated there.
  for (const std::string& output : {result.out, result.err, sims.log_text()}) {
    EXPECT_THAT(output, Not(HasSubstr("pw-9931")));
    EXPECT_THAT(output, Not(HasSubstr("tok-5521")));
  }
}

TEST(AgentCheckPortalTls, UntrustedCertificateFailsNamingTheIssuer) {
  if (test::under_wine()) GTEST_SKIP() << "Schannel under Wine does not check certificates";
  SyncSims sims(kOneCompany);
  sims.add_company(kAcme, 11);
  sims.write_config();
  // Port 0 lets the system choose, and relay.port() tells the choice. The relay passes traffic on
  // to the working portal, so the certificate is the one thing that can fail.
  const test::SimProcess relay(test::built_program("tests/tls-relay"),
                               {"--port", "0", "--to", std::to_string(sims.portal().port())});
  sims.set_option("server_url",
                  "https://127.0.0.1:" + std::to_string(relay.port()) + "/orvane/api/ingest.php");
  // Taken after set_option, so the https address is part of what must stay unchanged.
  const std::string config_before = test::read_file(sims.config_file());

  const test::RunResult result = test::run_agent({"--check"}, sims.appdata());

  EXPECT_EQ(result.exit_code, exit_status::sync_failed) << result.out << result.err;
  const auto [line, next] = report_line(result.out, "FAIL", "Portal at https://");
  EXPECT_THAT(line, HasSubstr("TLS not verified: the certificate's issuer is unknown"))
      << result.out;
  // The next step has to point to a proxy or similar program, the usual reason for an unknown
  // issuer on a working connection.
  EXPECT_THAT(next, HasSubstr("inspects HTTPS")) << result.out;
  EXPECT_EQ(test::read_file(sims.config_file()), config_before);
  EXPECT_FALSE(ingest_was_asked(sims));
}

#ifndef _WIN32  // file modes and setpriv
// Root writes into any folder, so as root the check runs as "nobody", who may read config.ini
// but not write the root-owned data folder.
TEST(AgentCheckDataFolder, ReadOnlyFolderFailsWithItsNextStep) {
  SyncSims sims(kOneCompany);
  sims.add_company(kAcme, 11);
  sims.write_config();
  // The arguments for an ordinary user, who runs the agent directly; the root branch replaces
  // them.
  std::vector<std::string> command = {"--check"};
  std::filesystem::path program = test::built_program("orvane-agent");
  if (geteuid() == 0) {
    if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv as root";
    // setpriv takes its own options first, then the program and its arguments. This line must come
    // before `program` is overwritten, because it still needs the agent's path.
    command = {"--reuid=65534", "--regid=65534", "--clear-groups", program.string(), "--check"};
    program = "/usr/bin/setpriv";
    // Mode 0711 lets "nobody" pass through the two outer folders to reach the data folder, without
    // listing them.
    chmod(sims.appdata().parent_path().c_str(), 0711);
    chmod(sims.appdata().c_str(), 0711);
    chmod(sims.config_file().c_str(), 0644);
    // 0755 gives write permission to the owner alone, and the agent no longer runs as the owner.
    ASSERT_EQ(chmod(sims.app_dir().c_str(), 0755), 0);
  } else {
    // Here the agent runs as the folder's owner, so the owner's write bit has to go too.
    ASSERT_EQ(chmod(sims.app_dir().c_str(), 0555), 0);
  }
  const std::string config_before = test::read_file(sims.config_file());

  const test::RunResult result =
      test::run_program(program, command, {"APPDATA=" + sims.appdata().string()}, 120);
  // Given back before the first check that can end the test, so that the temporary folder can
  // still be removed after a failure.
  chmod(sims.app_dir().c_str(), 0755);

  EXPECT_EQ(result.exit_code, exit_status::sync_failed) << result.out << result.err;
  const auto [line, next] = report_line(result.out, "FAIL", "Data folder");
  EXPECT_THAT(line, HasSubstr("cannot be written")) << result.out;
  EXPECT_THAT(next, HasSubstr("full control of this folder")) << result.out;
  // config.ini was readable throughout, so the failure comes from the folder, and the file must
  // still be as it was.
  EXPECT_EQ(test::read_file(sims.config_file()), config_before);
  EXPECT_FALSE(ingest_was_asked(sims));
}
#endif

}  // namespace
}  // namespace orvane
