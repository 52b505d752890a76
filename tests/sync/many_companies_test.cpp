// A CA firm's Tally holds hundreds of companies: one headless run takes all 300 that the portal
// activated from Tally to the portal, each with its own watermark in config.ini.
#include <map>
#include <string>
#include <vector>

#include "app/configuration/config.h"
#include "support/sync_sims_test.h"
#include "sync/support/headless_in_process.h"
#include "sync/watermark_key.h"

namespace orvane {
namespace {

constexpr int kCompanies = 300;

// tally-sim's company names: four fixed ones, then "Branch N Traders".
std::vector<std::string> tally_sim_names(int count) {
  std::vector<std::string> names = {"Acme Traders", "Sharma & Sons <Retail>", "Müller's Café",
                                    "नमस्ते Traders"};
  for (int i = 5; i <= count; ++i) names.push_back("Branch " + std::to_string(i) + " Traders");
  names.resize(static_cast<std::size_t>(count));
  return names;
}

TEST(ManyCompanies, OneHeadlessRunSyncsThreeHundredCompanies) {
  test::SyncSims sims({"--companies", std::to_string(kCompanies), "--vouchers", "3", "--ledgers",
                       "2", "--stock", "1"});
  const std::vector<std::string> names = tally_sim_names(kCompanies);
  sims.add_companies(names, 5001);
  sims.write_config();

  const test::InProcessRun run = test::run_headless_in_process(sims);
  EXPECT_EQ(run.status, exit_status::synced);
  EXPECT_THAT(run.log, HasSubstr("=== Headless sync started (300 companies) ==="));
  EXPECT_THAT(run.log, Not(HasSubstr("ERROR")));

  const nlohmann::json state = sims.portal_state();
  // Ledgers, stock items (but for नमस्ते Traders, which keeps no inventory) and vouchers.
  int synced = 0, bundles = 0;
  for (const nlohmann::json& company : state["companies"]) {
    synced += company["vouchers"] == 3;
    bundles += company["bundles"].get<int>();
  }
  EXPECT_EQ(synced, kCompanies);
  EXPECT_EQ(bundles, 3 * kCompanies - 1);
  const Config cfg = load_cfg(sims.config_file());
  const std::map<std::string, std::string> alterids = sims.tally_max_alterids();
  for (const std::string& name : names)
    EXPECT_EQ(cfg.get("agent", watermark_key(name), "(none)"), alterids.at(name)) << name;
}

}  // namespace
}  // namespace orvane
