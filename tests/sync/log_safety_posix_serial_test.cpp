// The activity log of the real `orvane-agent --once` against tally-sim and portal-sim: it keeps
// the companies' credentials out, is readable by its owner only, and one record stays one line
// whatever a reply or a company name holds. Serial: the headless run binds the guard port.
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "support/sync_sims_test.h"

namespace orvane {
namespace {

unsigned permissions_of(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 0777;
}

// A PHP notice before the registry's list: the reply is bad JSON, and the excerpt the log shows
// of it holds the companies' upload credentials.
TEST(LogSafety, RegistryReplyAfterANoticeKeepsCredentialsOutOfTheLog) {
  SyncSims sims({"--companies", "1", "--vouchers", "20"});
  sims.add_company(kAcme, 11);
  sims.write_config();
  sims.portal_fault({{"fault", "notice"}, {"target", "companies"}, {"nth", "2"}});
  const test::RunResult result = sims.run_agent_once();
  EXPECT_EQ(result.exit_code, exit_status::sync_failed) << result.err;
  const std::string log = sims.log_text();
  EXPECT_THAT(log, HasSubstr("[ERROR] Could not load company list: Bad JSON: \\nNotice: "
                             "Undefined index: plan in "));
  EXPECT_THAT(log, HasSubstr("\"api_key\":\"***\",\"secret_key\":\"***\""));
  EXPECT_THAT(log, Not(HasSubstr(test::sim_api_key(11))));
  EXPECT_THAT(log, Not(HasSubstr(test::sim_secret_key(11))));
  EXPECT_THAT(log, Not(HasSubstr(test::SIM_MASTER_SECRET)));
  EXPECT_EQ(permissions_of(sims.log_file()), 0600u);

  // A log that an earlier agent left readable by everyone is made owner-only again.
  ASSERT_EQ(chmod(sims.log_file().c_str(), 0644), 0);
  EXPECT_EQ(sims.run_agent_once().exit_code, exit_status::synced);
  EXPECT_EQ(permissions_of(sims.log_file()), 0600u);
}

// Every line of the file is one record: its date, time and level, then text without controls.
void expect_one_record_per_line(const std::string& log) {
  const std::regex record(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[(INFO|WARNING|ERROR)\] .*)");
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(std::regex_match(line, record)) << "line " << count + 1 << ": " << line;
    for (unsigned char c : line) EXPECT_FALSE(c < 0x20 || c == 0x7F) << line;
  }
  EXPECT_GT(count, 0);
}

TEST(LogSafety, CompanyNameWithLineBreaksAndEscapesStaysInItsRecord) {
  const std::string forged =
      "Evil\r\n2030-01-01 00:00:00,000 [INFO] === Headless sync complete ===";
  const std::string name = forged +
                           "\x1b[2J\t\xC2\x9B"
                           "31m";
  SyncSims sims({"--companies", "1", "--vouchers", "20"});
  sims.add_company(name, 12);
  sims.write_config();
  sims.run_agent_once();
  const std::string log = sims.log_text();
  expect_one_record_per_line(log);
  EXPECT_THAT(log, HasSubstr("[12 \"Evil\\r\\n2030-01-01 00:00:00,000 [INFO] === Headless sync "
                             "complete ===\\x1b[2J\\t\\u009b31m\"] "));
}

}  // namespace
}  // namespace orvane
