// A CA firm's Tally holds hundreds of companies: the connect lists all 300 that the portal
// activated, and one Sync All takes every one of them to the portal.
#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "desktop/support/desktop_app_fixture.h"
#include "desktop/support/qt_app.h"
#include "sync/watermark_key.h"

namespace orvane::test {
namespace {

constexpr int kCompanies = 300;

// tally-sim's company names: four fixed ones, then "Branch N Traders".
std::vector<std::string> tally_sim_names(int count) {
  // The second as the portal learns it from Tally's list, references and all.
  std::vector<std::string> names = {"Acme Traders", "Sharma &amp; Sons &lt;Retail&gt;",
                                    "Müller's Café", "नमस्ते Traders"};
  for (int i = 5; i <= count; ++i) names.push_back("Branch " + std::to_string(i) + " Traders");
  names.resize(static_cast<std::size_t>(count));
  return names;
}

TEST_F(DesktopAppTest, ThreeHundredCompaniesAreListedAndSyncedByOneSyncAll) {
  start_sims({"--companies", std::to_string(kCompanies), "--vouchers", "2", "--ledgers", "2",
              "--stock", "1"});
  const std::vector<std::string> names = tally_sim_names(kCompanies);
  sims->add_companies(names, 5001);
  build();
  wait_connected();
  EXPECT_EQ(status_text(), "TallyPrime Connected  (300 active company found)");
  const std::vector<QWidget*> shown = entries();
  ASSERT_EQ(shown.size(), names.size());
  EXPECT_EQ(child(shown.front(), "lbl_company_name")->text(), "Acme Traders");
  EXPECT_EQ(child(shown.back(), "lbl_company_name")->text(), "Branch 300 Traders");

  button("btn_sync_all")->click();
  ASSERT_TRUE(wait_until([this] { return logged_containing("Sync complete"); }, 60000));
  ASSERT_TRUE(wait_sync_ended(600000)) << log_dump();
  const nlohmann::json state = sims->portal_state();
  int synced = 0;
  for (const nlohmann::json& company : state["companies"]) synced += company["vouchers"] == 2;
  EXPECT_EQ(synced, kCompanies);
  EXPECT_EQ(config_value(watermark_key("Branch 300 Traders")),
            sims->tally_max_alterid("Branch 300 Traders"));
  ASSERT_TRUE(wait_until(
      [&] { return child(entries().back(), "lbl_last_sync")->text() != "Last sync: Never synced"; },
      10000));
}

}  // namespace
}  // namespace orvane::test
