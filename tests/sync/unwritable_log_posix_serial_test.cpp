// The real `orvane-agent --once` with something in the log's place that it cannot write: it never
// waits for it (a FIFO would block the open until a reader came), says so on standard error, and
// does not end as a good run; the sync itself goes on.
#include <sys/stat.h>

#include "app/configuration/config.h"
#include "app/paths.h"
#include "support/sync_sims_test.h"
#include "sync/watermark_key.h"

namespace orvane {
namespace {

struct LogInTheWay {
  const char* name;
  void (*make)(const std::filesystem::path& log_file);
};

void PrintTo(const LogInTheWay& c, std::ostream* out) {
  *out << c.name;
}

class UnwritableLog : public ::testing::TestWithParam<LogInTheWay> {};

TEST_P(UnwritableLog, TheRunSyncsSaysWhyOnStandardErrorAndFails) {
  SyncSims sims({"--companies", "1", "--vouchers", "20"});
  sims.add_company(kAcme, 11);
  sims.write_config();
  GetParam().make(sims.log_file());

  const test::RunResult result = sims.run_agent_once();
  EXPECT_EQ(result.exit_code, exit_status::sync_failed) << result.err;
  EXPECT_THAT(result.err, HasSubstr("[ERROR] Activity log " + path_text(sims.log_file()) +
                                    " cannot be written ("));
  EXPECT_THAT(result.err, HasSubstr("its lines go to the standard error stream"));
  // The lines the log would have held.
  EXPECT_THAT(result.err, HasSubstr("=== Headless sync complete ==="));
  EXPECT_EQ(load_cfg(sims.config_file()).get("agent", watermark_key(kAcme), "(none)"),
            sims.tally_max_alterid(kAcme));
}

INSTANTIATE_TEST_SUITE_P(InItsPlace, UnwritableLog,
                         ::testing::Values(LogInTheWay{"fifo",
                                                       [](const std::filesystem::path& log) {
                                                         ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
                                                       }},
                                           LogInTheWay{"folder",
                                                       [](const std::filesystem::path& log) {
                                                         std::filesystem::create_directory(log);
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
