#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <chrono>
#include <optional>

#include "desktop/button_factory.h"
#include "desktop/main_window.h"
#include "desktop/setup_link.h"
#include "desktop/support/desktop_app_fixture.h"
#include "desktop/support/qt_app.h"
#include "desktop/sync_progress_text.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

QString colour_of(QWidget* widget) {
  widget->ensurePolished();
  return widget->palette().color(widget->foregroundRole()).name();
}

QStringList entry_names(const std::vector<QWidget*>& entries) {
  QStringList names;
  for (QWidget* entry : entries)
    names << entry->findChild<QLabel*>(QStringLiteral("lbl_company_name"))->text();
  return names;
}

void left_click(QWidget* widget) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

TEST_F(DesktopAppTest, ConnectListsTheActiveCompaniesWithANoteForTheOthers) {
  start_sims({"--companies", "3", "--vouchers", "20"});
  sims->add_company("Acme Traders", 1001, true);
  sims->add_company("Müller's Café", 1002, true);
  build();
  wait_connected();

  EXPECT_EQ(status_text(), "TallyPrime Connected  (2 active company found)");
  EXPECT_TRUE(logged_line("TallyPrime: found 3 companies", "ok"));
  EXPECT_TRUE(logged_containing("Sent to portal: ['"));
  EXPECT_TRUE(logged_containing("Portal discover: "));
  EXPECT_TRUE(logged_line("Portal active companies: ['Acme Traders', 'Müller's Café']", "dim"));
  EXPECT_TRUE(logged_containing("Portal: 2/50 companies active, 1 more available: "));
  EXPECT_TRUE(logged_line("Connected — 3 company", "ok"));

  const std::vector<QWidget*> shown = entries();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(entry_names(shown), (QStringList{"Acme Traders", "Müller's Café"}));
  for (QWidget* entry : shown) {
    EXPECT_EQ(colour_of(child(entry, "lbl_company_name")), "#111827");
    EXPECT_EQ(entry->findChild<QLabel*>(QStringLiteral("lbl_not_open")), nullptr);
    EXPECT_EQ(child(entry, "lbl_last_sync")->text(), "Last sync: Never synced");
    EXPECT_EQ(child(entry, "lbl_progress_status")->text(), "Idle");
    auto* sync_now = child<QPushButton>(entry, "btn_sync_now");
    EXPECT_EQ(sync_now->text(), "▶ Sync Now");
    EXPECT_TRUE(sync_now->isEnabled());
    EXPECT_EQ(child<QWidget>(entry, "bar_track")->size(), QSize(240, 5));
    EXPECT_EQ(child<QWidget>(entry, "bar_fill")->width(), 0);
  }
  EXPECT_EQ(child(company_frame(), "lbl_setup_note")->text(),
            "⚠ 1 more company found in Tally — add them on the portal (My Companies) if your "
            "plan allows.");
  EXPECT_EQ(company_frame()->findChild<QLabel*>(QStringLiteral("lbl_setup_link")), nullptr);
  EXPECT_EQ(button("btn_sync_all")->text(), "▶  Sync All");

  // Tally goes away: the status says so and the list keeps what it showed.
  sims->kill_tally();
  button("btn_connect")->click();
  ASSERT_TRUE(wait_until([this] { return logged_containing("Connect failed: "); }, 20000));
  process_events();
  EXPECT_TRUE(status_text().startsWith("Not connected: "));
  EXPECT_LE(status_text().size(), QStringLiteral("Not connected: ").size() + 55);
  EXPECT_EQ(entries().size(), 2u);
}

TEST_F(DesktopAppTest, ACompanyClosedInTallyIsListedLastDisabledAndSkipped) {
  start_sims({"--companies", "3", "--vouchers", "20", "--closed", "Acme Traders"});
  sims->add_company("Acme Traders", 1001, true);
  sims->add_company("Müller's Café", 1002, true);
  build();
  wait_connected();

  const std::vector<QWidget*> shown = entries();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(entry_names(shown), (QStringList{"Müller's Café", "Acme Traders"}));
  QWidget* closed = shown[1];
  EXPECT_EQ(colour_of(child(closed, "lbl_company_name")), "#9ca3af");
  EXPECT_EQ(child(closed, "lbl_not_open")->text(),
            "⚠  Not open in TallyPrime — will be skipped during sync");
  EXPECT_EQ(child(closed, "lbl_progress_status")->text(), "Skipped — not open in Tally");
  auto* sync_now = child<QPushButton>(closed, "btn_sync_now");
  EXPECT_FALSE(sync_now->isEnabled());
  EXPECT_EQ(sync_now->styleSheet(),
            desktop::button_style_sheet(desktop::button_colours("light"), false));

  // The first upload is held, so the card's line can be seen while the one open company runs.
  sims->portal_fault({{"fault", "stall"}, {"target", "ingest"}, {"stall_seconds", "1"}});
  button("btn_sync_all")->click();
  EXPECT_TRUE(wait_until(
      [this] { return label("lbl_sync_status")->text() == "Syncing 1 of 1 company…"; }, 10000));
  ASSERT_TRUE(wait_until([this] { return logged_containing("Sync complete ✓"); }, 30000));
  ASSERT_TRUE(wait_sync_ended(5000));
  process_events();
  EXPECT_FALSE(logged_containing("Syncing \"Acme Traders\""));
  EXPECT_EQ(child(closed, "lbl_progress_status")->text(), "Skipped — not open in Tally");
  EXPECT_EQ(label("lbl_sync_status")->text(), "");
}

TEST_F(DesktopAppTest, PendingSetupShowsTheNoteAndTheLinkOpensThePortalsAddress) {
  start_sims({"--companies", "2", "--vouchers", "5"});
  sims->pending_setup(true, "https://portal.example/my-companies");
  build();
  wait_connected();

  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(button("btn_sync_all")->text(), "▶  Sync Now");
  EXPECT_EQ(status_text(), "TallyPrime Connected  (2 active company found)");
  EXPECT_EQ(child(company_frame(), "lbl_setup_note")->text(),
            "⚠ Select which companies to sync — visit My Companies on the portal.");
  QLabel* link = child(company_frame(), "lbl_setup_link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), "https://portal.example/my-companies");
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(link->font().underline());
  left_click(link);
  ASSERT_EQ(opened_urls.size(), 1u);
  EXPECT_EQ(opened_urls[0].toString(), "https://portal.example/my-companies");
}

// The link opens the address it is handed at click time, and only a web address.
TEST(SetupLinkTest, OpensOnlyWebAddressesAsTheyAreAtClickTime) {
  QString current = QStringLiteral("https://portal.example/my-companies");
  std::vector<QUrl> opened_urls;
  desktop::SetupLink link(
      current, [&current] { return current; },
      [&opened_urls](const QUrl& url) { opened_urls.push_back(url); });
  struct Case {
    const char* url;
    bool opened;
  };
  for (const Case& c :
       {Case{"https://portal.example/later", true}, Case{"http://portal.example/plain", true},
        Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
        Case{"C:\\Windows\\System32\\calc.exe", false}, Case{"", false}}) {
    current = QString::fromLatin1(c.url);  // the address at click time counts
    opened_urls.clear();
    left_click(&link);
    ASSERT_EQ(opened_urls.size(), c.opened ? 1u : 0u) << c.url;
    if (c.opened) {
      EXPECT_EQ(opened_urls[0].toString(), QString::fromLatin1(c.url));
    }
  }
}

TEST_F(DesktopAppTest, MissingMasterKeysAreReportedAndTallysCompaniesCounted) {
  start_sims({"--companies", "2", "--vouchers", "5"});
  build("", true, false);
  wait_connected();
  EXPECT_TRUE(logged_line(
      "master_key/master_secret not set — add them to config.ini (see Sync Tally page on the "
      "portal)",
      "warn"));
  EXPECT_FALSE(logged_containing("Portal discover"));
  EXPECT_EQ(status_text(), "TallyPrime Connected  (2 active company found)");
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(company_frame()->findChild<QLabel*>(QStringLiteral("lbl_hint")), nullptr);
}

// A setting read as the user probably did not mean is told once, as the window starts.
TEST_F(DesktopAppTest, AnOddSettingIsWarnedOnceAtStart) {
  start_sims({"--companies", "1", "--vouchers", "5"});
  build("compress = maybe\n");
  wait_connected();
  const std::string warning =
      R"(compress = "maybe" is read as off; write true to compress uploads)";
  int told = 0;
  for (const LoggedLine& line : logged()) told += line.msg == warning && line.tag == "warn";
  EXPECT_EQ(told, 1) << log_dump();
}

// The main window alone, shown what a connect found.
class CompanyListTest : public ::testing::Test {
 protected:
  void render(std::vector<TallyCompany> open, std::vector<AssignedCompany> active) {
    window.show_companies(desktop::ConnectResults{std::move(open), std::move(active), false, {}});
    process_events();
  }
  std::vector<QWidget*> entries() const {
    std::vector<QWidget*> shown;
    for (QWidget* child : company_frame()->findChildren<QWidget*>(QStringLiteral("company_entry"),
                                                                  Qt::FindDirectChildrenOnly))
      shown.push_back(child);
    return shown;
  }
  template <class W = QLabel>
  W* child(QWidget* parent, const char* name) const {
    W* widget = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QWidget* company_frame() const { return child<QWidget>(&window, "co_frame"); }

  TempDir dir;
  mutable desktop::MainWindow window{{{dir / "resources", dir.path()}, [] { return 900; }, {}, {}}};
};

AssignedCompany company(const std::string& name, std::optional<std::string> last_sync = {}) {
  AssignedCompany record;
  record.name = name;
  record.last_sync_at = std::move(last_sync);
  return record;
}

TEST_F(CompanyListTest, LastSyncIsReformattedOnlyWhenItHasThePortalsForm) {
  render(
      {{"A", ""}, {"B", ""}, {"C", ""}},
      {company("A", "2026-03-05 14:07:09"), company("B", "2026-03-05T14:07:09"), company("C", "")});
  const std::vector<QWidget*> shown = entries();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(child(shown[0], "lbl_last_sync")->text(), "Last sync: 05 Mar 2026, 14:07");
  EXPECT_EQ(child(shown[1], "lbl_last_sync")->text(), "Last sync: 2026-03-05T14:07:09");
  EXPECT_EQ(child(shown[2], "lbl_last_sync")->text(), "Last sync: Never synced");
  EXPECT_EQ(company_frame()->findChild<QLabel*>(QStringLiteral("lbl_setup_note")), nullptr);
}

TEST_F(CompanyListTest, HintOnlyWhenNothingWasFound) {
  render({}, {});
  EXPECT_EQ(child(company_frame(), "lbl_hint")->text(),
            "Click Connect to detect companies from TallyPrime.");
  render({{"A", ""}}, {});
  EXPECT_EQ(company_frame()->findChild<QLabel*>(QStringLiteral("lbl_hint")), nullptr);
  EXPECT_TRUE(entries().empty());
  render({{"A", ""}}, {company("A")});
  EXPECT_EQ(child<QPushButton>(&window, "btn_sync_all")->text(), "▶  Sync Now");
}

TEST_F(CompanyListTest, ProgressClampsTheBarAndPicksItsColour) {
  render({{"A", ""}}, {company("A")});
  ASSERT_EQ(entries().size(), 1u);
  QWidget* fill = child<QWidget>(entries()[0], "bar_fill");
  QLabel* status = child(entries()[0], "lbl_progress_status");
  struct Case {
    SyncProgress progress;
    int width;
    const char* colour;
    const char* shown;
  };
  for (const Case& c :
       {Case{{SyncStage::done, 150}, 240, "#4ade80", "Done ✓"},
        Case{{SyncStage::failed, -5}, 0, "#f87171", "Error"},
        Case{{SyncStage::failed, 30}, 72, "#f87171", "Error"},
        Case{{SyncStage::sending_vouchers, 50, 200, 400}, 120, "#1464f4", "Vouchers 200 of 400…"},
        Case{{SyncStage::sending_ledgers, 33}, 79, "#1464f4", "Sending ledgers…"}}) {
    window.show_progress("A", c.progress);
    EXPECT_EQ(fill->width(), c.width) << c.shown;
    EXPECT_EQ(fill->property("fill_colour").toString(), c.colour) << c.shown;
    EXPECT_EQ(status->text(), QString::fromUtf8(c.shown));
  }
  // After a completion the entry is idle, with the completion as its last sync.
  window.show_synced("A", std::chrono::system_clock::now());
  EXPECT_EQ(fill->width(), 0);
  EXPECT_EQ(status->text(), "Idle");
  EXPECT_NE(child(entries()[0], "lbl_last_sync")->text(), "Last sync: Never synced");
  // A company not on display, and an entry destroyed before the update arrives.
  window.show_progress("not shown", {SyncStage::done, 100});
  render({}, {});
  window.show_progress("A", {SyncStage::done, 100});
  window.show_synced("A", std::chrono::system_clock::now());
  EXPECT_TRUE(entries().empty());
}

// Every stage's words, as the entry shows them.
TEST(SyncProgressText, EachStageHasItsStatusText) {
  struct Case {
    SyncProgress progress;
    const char* text;
  };
  for (const Case& c :
       {Case{{SyncStage::fetching_ledgers, 5}, "Fetching ledgers…"},
        Case{{SyncStage::sending_ledgers, 12}, "Sending ledgers…"},
        Case{{SyncStage::ledgers_done, 20}, "Ledgers done."},
        Case{{SyncStage::fetching_stock, 22}, "Fetching stock…"},
        Case{{SyncStage::sending_stock, 28}, "Sending stock…"},
        Case{{SyncStage::stock_done, 35}, "Stock done."},
        Case{{SyncStage::checking_changes, 40}, "Checking changes…"},
        Case{{SyncStage::fetching_vouchers, 40}, "Fetching all vouchers…"},
        Case{{SyncStage::sending_vouchers, 90, 1450, 1450}, "Vouchers 1450 of 1450…"},
        Case{{SyncStage::no_changes, 90}, "No changes."}, Case{{SyncStage::done, 100}, "Done ✓"},
        Case{{SyncStage::failed, 0}, "Error"},
        Case{{SyncStage::skipped_not_open, 0}, "Skipped — not open in Tally"}})
    EXPECT_EQ(desktop::sync_progress_text(c.progress), QString::fromUtf8(c.text));
}

}  // namespace
}  // namespace orvane::test
