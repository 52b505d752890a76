// The agent's files as the user's system keeps them: the real `orvane-agent --once` against
// tally-sim and portal-sim, full then incremental, with a run skipped by the guard between.
// On Windows (under Wine) this is the end-to-end check of the Windows halves: the data folder
// under APPDATA, CR LF in config.ini and the log, the guard's lock in the data folder, the
// atomic replace of config.ini.
#include <gtest/gtest.h>

#include "app/exit_status.h"

#include <set>

#include "app/configuration/config.h"
#include "app/headless_guard.h"
#include "app/platform/platform_file_lock.h"
#include "app/platform/platform_files.h"
#include "support/sync_sims.h"

namespace orvane {
namespace {

constexpr const char* kName = "Acme Traders";
constexpr const char* kSkipLine = "[INFO] Headless sync already running — skipping this trigger.";

// Every line of the text ends with this system's line end (CR LF on Windows, LF elsewhere) and
// no line break stands alone.
void expect_platform_line_ends(const std::string& text, const std::string& what) {
  ASSERT_FALSE(text.empty()) << what;
  const bool crlf = platform_eol() == "\r\n";
  std::size_t lines = 0, wrong = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      EXPECT_TRUE(crlf && i + 1 < text.size() && text[i + 1] == '\n') << what;
    }
    if (text[i] != '\n') continue;
    ++lines;
    if ((i > 0 && text[i - 1] == '\r') != crlf) ++wrong;
  }
  EXPECT_EQ(wrong, 0u) << what << ": " << wrong << " of " << lines << " lines end otherwise";
  EXPECT_TRUE(text.ends_with(platform_eol())) << what;
}

std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(AgentDataFiles, FullGuardedThenIncrementalKeepsFolderLineEndsAndEveryVoucher) {
  test::SyncSims sims({"--companies", "1", "--vouchers", "300"});
  sims.add_company(kName, 101);
  sims.write_config();  // LF only: the agent's own save must give the system's line ends

  const test::RunResult full = sims.run_agent_once();
  ASSERT_EQ(full.exit_code, 0) << full.err;
  // Everything the agent keeps is in APPDATA\Orvane, and only there.
  EXPECT_EQ(names_in(sims.appdata()), std::set<std::string>{"Orvane"});
  EXPECT_EQ(
      names_in(sims.app_dir()),
      (std::set<std::string>{"company_sync.lock", "config.ini", "config.ini.lock",
                             "headless_run.lock", "orvane_agent.log", "orvane_agent.log.lock"}));
  expect_platform_line_ends(sims.config_text(), "config.ini");
  expect_platform_line_ends(sims.log_text(), "orvane_agent.log");
  EXPECT_EQ(sims.portal_vouchers(kName).size(), 300u);

  // While another process holds the guard the run skips: one line in the log, nothing sent.
  {
    const FileLock held(headless_guard_file(sims.app_dir()));
    sims.tally_control("add", {{"company", kName}, {"count", "3"}});
    const std::string config_before = sims.config_text();
    const test::RunResult skipped = sims.run_agent_once();
    EXPECT_EQ(skipped.exit_code, exit_status::run_in_progress) << skipped.err;
    EXPECT_TRUE(sims.log_text().ends_with(kSkipLine + std::string(platform_eol())));
    EXPECT_EQ(sims.config_text(), config_before);
    EXPECT_EQ(sims.portal_vouchers(kName).size(), 300u);
  }

  sims.tally_control("edit", {{"company", kName}, {"count", "5"}});
  const test::RunResult incremental = sims.run_agent_once();
  ASSERT_EQ(incremental.exit_code, 0) << incremental.err;
  // Nothing lost: the three added while skipped and the five edited all arrived.
  const auto vouchers = sims.portal_vouchers(kName);
  EXPECT_EQ(vouchers.size(), 303u);
  EXPECT_EQ(sims.portal_company(kName)["highest_alterid"], sims.tally_max_alterid(kName));
  expect_platform_line_ends(sims.config_text(), "config.ini after the second save");
  expect_platform_line_ends(sims.log_text(), "orvane_agent.log after three runs");
  EXPECT_EQ(
      names_in(sims.app_dir()),
      (std::set<std::string>{"company_sync.lock", "config.ini", "config.ini.lock",
                             "headless_run.lock", "orvane_agent.log", "orvane_agent.log.lock"}));
}

}  // namespace
}  // namespace orvane
