#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QStyle>

#include "desktop/main_window.h"
#include "desktop/support/desktop_app_fixture.h"
#include "desktop/support/qt_app.h"
#include "support/file_io.h"

namespace orvane::test {
namespace {

class SettingsDialogTest : public DesktopAppTest {
 protected:
  void open(const std::string& config_lines) {
    build(config_lines, false);
    app->_open_settings();
    process_events();
    ASSERT_NE(app->_settings_win, nullptr);
  }
  QLineEdit* entry(const char* option) const {
    return child<QLineEdit>(app->_settings_win, (std::string("entry_") + option).c_str());
  }
  QString label_colour(QLabel* label) const {
    label->ensurePolished();
    return label->palette().color(label->foregroundRole()).name();
  }
};

TEST_F(SettingsDialogTest, ShowsTheSettingsWithSecretsMaskedAndOpensOnlyOnce) {
  open(
      "master_key = abc\nmaster_secret = secret7\nserver_url = http://portal.example/x\n"
      "interval_min = 15\n");
  QWidget* dialog = app->_settings_win;
  EXPECT_EQ(dialog->windowTitle(), "Orvane — Settings");
  EXPECT_EQ(dialog->size(), QSize(440, 460));
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(child(dialog, "lbl_settings_title")->text(), "⚙  Agent Settings");

  for (const char* option : {"master_key", "master_secret"}) {
    QLineEdit* masked = entry(option);
    EXPECT_EQ(masked->echoMode(), QLineEdit::Password);
    EXPECT_EQ(masked->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, masked),
              '*');
    EXPECT_EQ(masked->displayText(), QString(masked->text().size(), QLatin1Char('*')));
  }
  EXPECT_EQ(entry("master_key")->text(), "abc");
  EXPECT_EQ(entry("server_url")->displayText(), "http://portal.example/x");
  EXPECT_EQ(entry("tally_host")->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(app->interval_var->currentText(), "15");  // not a choice, shown as it is
  EXPECT_EQ(child(dialog, "lbl_log_file")->text(),
            QStringLiteral("Log file: ") +
                QString::fromStdU16String((dir / "orvane_agent.log").u16string()));

  app->_open_settings();
  process_events();
  EXPECT_EQ(app->_settings_win, dialog);
  EXPECT_EQ(app->root->findChildren<QDialog*>().size(), 1);
}

TEST_F(SettingsDialogTest, SaveStoresChangesButNeverClearsAndRestartsTheCountdown) {
  open(
      "master_key = abc\nmaster_secret = s\nserver_url = http://portal.example/x\n"
      "interval_min = 15\n");
  entry("master_key")->setText("  new-key  ");
  entry("server_url")->clear();
  clock = clock + 100;
  child<QPushButton>(app->_settings_win, "btn_save")->click();

  EXPECT_EQ(config_value("master_key"), "new-key");
  EXPECT_EQ(config_value("server_url"), "http://portal.example/x");
  EXPECT_EQ(config_value("interval_min"), "15");
  EXPECT_EQ(app->cfg.agent_value("master_key"), "new-key");
  EXPECT_DOUBLE_EQ(app->_next_sync.load(), clock.load() + 900);
  QLabel* saved = child(app->_settings_win, "lbl_saved");
  EXPECT_EQ(saved->text(), "Saved successfully");
  EXPECT_TRUE(logged_line("Settings saved.", "ok"));
  EXPECT_TRUE(wait_until([saved] { return saved->text().isEmpty(); }, 4000));
}

TEST_F(SettingsDialogTest, PickingAnIntervalSavesItAtOnce) {
  open("interval_min = 5\n");
  clock = clock + 42;
  app->interval_var->setCurrentIndex(1);
  emit app->interval_var->activated(1);
  EXPECT_EQ(config_value("interval_min"), "10");
  EXPECT_DOUBLE_EQ(app->_next_sync.load(), clock.load() + 600);
  EXPECT_TRUE(logged_line("Sync interval set to 10 minutes.", "ok"));
  child<QPushButton>(app->_settings_win, "btn_close")->click();
  process_events();
  EXPECT_EQ(app->_settings_win, nullptr);
  EXPECT_EQ(config_value("interval_min"), "10");
}

TEST_F(SettingsDialogTest, AFailedWriteClaimsNoSave) {
  open("master_key = abc\n");
  // A folder where config.ini should be: the file cannot be written.
  std::filesystem::remove(dir / "config.ini");
  std::filesystem::create_directory(dir / "config.ini");
  entry("master_key")->setText("other");
  child<QPushButton>(app->_settings_win, "btn_save")->click();
  EXPECT_EQ(child(app->_settings_win, "lbl_saved")->text(), "");
  EXPECT_FALSE(logged_containing("Settings saved."));
  EXPECT_EQ(app->cfg.agent_value("master_key"), "other");  // in effect until the next load
}

TEST_F(SettingsDialogTest, ServerTestShowsItsResultInItsColour) {
  start_sims({"--companies", "1", "--vouchers", "1"});
  build();
  app->_open_settings();
  process_events();
  child<QPushButton>(app->_settings_win, "btn_test")->click();
  QLabel* result = child(app->_settings_win, "lbl_test_result");
  ASSERT_TRUE(wait_until([result] { return result->text() != "Testing…"; }, 20000));
  EXPECT_EQ(result->text(), "✓ Server ready");
  EXPECT_EQ(label_colour(result), "#0e9f6e");
}

TEST_F(SettingsDialogTest, ServerTestOfAnUnreachablePortalFails) {
  const int port = free_loopback_port();
  open("server_url = http://127.0.0.1:" + std::to_string(port) + "/orvane/api/ingest.php\n");
  child<QPushButton>(app->_settings_win, "btn_test")->click();
  QLabel* result = child(app->_settings_win, "lbl_test_result");
  EXPECT_EQ(result->text(), "Testing…");
  EXPECT_EQ(label_colour(result), "#6b7280");
  ASSERT_TRUE(wait_until([result] { return result->text() != "Testing…"; }, 20000));
  EXPECT_TRUE(result->text().startsWith("✗")) << result->text().toStdString();
  EXPECT_EQ(label_colour(result), "#e02424");

  // Closed before the result arrives: the result is logged, nothing is shown, nothing breaks.
  child<QPushButton>(app->_settings_win, "btn_test")->click();
  app->_settings_win->close();
  process_events();
  EXPECT_TRUE(app->wait_for_workers(20000));
  process_events();
}

}  // namespace
}  // namespace orvane::test
