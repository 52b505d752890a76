/*
 * Drives the settings dialog of a real controller through its widgets and checks what the user
 * would see, what reaches config.ini and what is logged. A test first writes a config and builds
 * the controller, then opens the dialog with the main window's settings button. Widgets are found
 * by object name, so renaming one breaks these tests. Time comes from the fixture's clock, which
 * moves only when a test sets it. The server tests run against the simulators or a port where
 * nothing listens.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

#include "desktop/support/desktop_app_fixture.h"
#include "desktop/support/qt_app.h"
#include "support/file_io.h"

namespace orvane::test {
namespace {

class SettingsDialogTest : public DesktopAppTest {
 protected:
  // Passing false leaves the simulators out: apart from a tally_host where nothing listens, the
  // [agent] section holds just `config_lines`.
  void open(const std::string& config_lines) {
    build(config_lines, false);
    open_dialog();
  }
  // Settings in the button row, as the user opens the dialog.
  void open_dialog() {
    child<QPushButton>(main_window(), "btn_settings")->click();
    process_events();
    ASSERT_NE(dialog(), nullptr);
  }
  // Null while no dialog is open. Unlike child(), it records no failure, so a test can use it to
  // check that the dialog has gone.
  QDialog* dialog() const {
    return main_window()->findChild<QDialog*>(QStringLiteral("settings_dialog"));
  }
  // Entry names are "entry_" plus the option's name in config.ini, so entry("master_key") finds
  // "entry_master_key".
  QLineEdit* entry(const char* option) const {
    return child<QLineEdit>(dialog(), (std::string("entry_") + option).c_str());
  }
  QComboBox* interval() const { return child<QComboBox>(dialog(), "interval_var"); }
  void close_dialog() {
    // The events are processed so that the closed dialog is gone before a test opens the next one;
    // otherwise dialog() could still find the old one.
    dialog()->close();
    process_events();
  }
  // The countdown line, once its next one-second tick has shown `text`.
  bool countdown_shows(const QString& text) const {
    QLabel* line = child(main_window(), "lbl_next_lbl");
    return wait_until([&] { return line->text() == text; }, 3000);
  }
  QString label_colour(QLabel* label) const {
    // A style sheet's colour reaches the palette only when the widget is polished, which may not
    // have happened yet. name() returns lower-case "#rrggbb", the form the tests compare with.
    label->ensurePolished();
    return label->palette().color(label->foregroundRole()).name();
  }
};

TEST_F(SettingsDialogTest, ShowsTheSettingsWithSecretsMaskedAndOpensOnlyOnce) {
  open(
      "master_key = abc\nmaster_secret = secret7\nserver_url = http://portal.example/x\n"
      "interval_min = 15\n");
  QDialog* dialog = this->dialog();
  EXPECT_EQ(dialog->windowTitle(), "Orvane — Settings");
  EXPECT_EQ(dialog->size(), QSize(440, 460));
  // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(child(dialog, "lbl_settings_title")->text(), "⚙  Agent Settings");

  for (const char* option : {"master_key", "master_secret"}) {
    QLineEdit* masked = entry(option);
    EXPECT_EQ(masked->echoMode(), QLineEdit::Password);
    // The mask character comes from the style, so the hint is asked for this very widget; another
    // style could draw a dot instead.
    EXPECT_EQ(masked->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, masked),
              '*');
    // text() holds the real value and displayText() what is drawn: "abc" must show as "***" and
    // "secret7" as seven stars.
    EXPECT_EQ(masked->displayText(), QString(masked->text().size(), QLatin1Char('*')));
  }
  EXPECT_EQ(entry("master_key")->text(), "abc");
  EXPECT_EQ(entry("server_url")->displayText(), "http://portal.example/x");
  EXPECT_EQ(entry("tally_host")->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(interval()->currentText(), "15");  // not a choice, shown as it is
  EXPECT_EQ(child(dialog, "lbl_log_file")->text(),
            QStringLiteral("Log file: ") +
                QString::fromStdU16String((dir / "orvane_agent.log").u16string()));

  // click() calls the button directly, so the dialog's modality does not stop this second attempt.
  // The same pointer and a single QDialog child show that the open dialog was used again.
  open_dialog();
  EXPECT_EQ(this->dialog(), dialog);
  EXPECT_EQ(main_window()->findChildren<QDialog*>().size(), 1);
}

TEST_F(SettingsDialogTest, SaveStoresChangesButNeverClearsAndRestartsTheCountdown) {
  open(
      "master_key = abc\nmaster_secret = s\nserver_url = http://portal.example/x\n"
      "interval_min = 15\n");
  // The spaces around the key must be trimmed before it is stored, while the emptied server_url
  // must leave the stored address as it was.
  entry("master_key")->setText("  new-key  ");
  entry("server_url")->clear();
  clock = clock + 100;
  // 15 minutes are 900 s; with the clock 100 s on, 800 s are left, which is 13:20.
  EXPECT_TRUE(countdown_shows("Next auto-sync in 13:20"));
  child<QPushButton>(dialog(), "btn_save")->click();

  EXPECT_EQ(config_value("master_key"), "new-key");
  EXPECT_EQ(config_value("server_url"), "http://portal.example/x");
  EXPECT_EQ(config_value("interval_min"), "15");
  // The clock has not moved since the 13:20 check, so a full 15:00 can only come from a countdown
  // started again by the save.
  EXPECT_TRUE(countdown_shows("Next auto-sync in 15:00"));
  QLabel* saved = child(dialog(), "lbl_saved");
  EXPECT_EQ(saved->text(), "Saved successfully");
  EXPECT_TRUE(logged_line("Settings saved.", "ok"));
  // The confirmation is temporary: the label must be empty again within 4 seconds. The dialog
  // stays open during the wait, as `saved` belongs to it.
  EXPECT_TRUE(wait_until([saved] { return saved->text().isEmpty(); }, 4000));
  close_dialog();
  open_dialog();
  EXPECT_EQ(entry("master_key")->text(), "new-key");
}

TEST_F(SettingsDialogTest, PickingAnIntervalSavesItAtOnce) {
  open("interval_min = 5\n");
  // 42 s into a 5-minute interval, 4:18 would be left; the 10:00 expected below shows that the
  // pick starts a new countdown.
  clock = clock + 42;
  // The arrow key picks the next choice, as a click in the list would.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  // sendEvent delivers the key before it returns and needs no keyboard focus, so the choice and
  // the file can be checked on the next lines.
  QApplication::sendEvent(interval(), &down);
  EXPECT_EQ(interval()->currentText(), "10");
  EXPECT_EQ(config_value("interval_min"), "10");
  EXPECT_TRUE(countdown_shows("Next auto-sync in 10:00"));
  EXPECT_TRUE(logged_line("Sync interval set to 10 minutes.", "ok"));
  child<QPushButton>(dialog(), "btn_close")->click();
  process_events();
  EXPECT_EQ(dialog(), nullptr);
  // btn_save was never pressed, so the pick alone must have written the value, and closing must
  // not undo it.
  EXPECT_EQ(config_value("interval_min"), "10");
}

TEST_F(SettingsDialogTest, AFailedWriteClaimsNoSave) {
  open("master_key = abc\n");
  // A folder where config.ini should be: the file cannot be written.
  std::filesystem::remove(dir / "config.ini");
  // The file had to be removed first, because a folder cannot be created under a name that a file
  // already has.
  std::filesystem::create_directory(dir / "config.ini");
  entry("master_key")->setText("other");
  child<QPushButton>(dialog(), "btn_save")->click();
  EXPECT_EQ(child(dialog(), "lbl_saved")->text(), "");
  EXPECT_FALSE(logged_containing("Settings saved."));
  close_dialog();
  open_dialog();
  EXPECT_EQ(entry("master_key")->text(), "other");  // in effect until the next load
}

TEST_F(SettingsDialogTest, ServerTestShowsItsResultInItsColour) {
  // The simulators must run before build(), which writes their addresses into config.ini.
  start_sims({"--companies", "1", "--vouchers", "1"});
  build();
  open_dialog();
  child<QPushButton>(dialog(), "btn_test")->click();
  QLabel* result = child(dialog(), "lbl_test_result");
  // The click itself sets "Testing…", so any other text is the result and the wait cannot end
  // early on the label's first state.
  ASSERT_TRUE(wait_until([result] { return result->text() != "Testing…"; }, 20000));
  EXPECT_EQ(result->text(), "✓ Server ready");
  EXPECT_EQ(label_colour(result), "#0e9f6e");
}

// The portal's diagnostics answer with an error that quotes the upload key: the result shows the
// answer with the key masked, as the log has it.
TEST_F(SettingsDialogTest, ServerTestResultShowsNoCredential) {
  start_sims({"--companies", "1", "--vouchers", "1"});
  build("user_id = 7\napi_key = ak-Qx93/key\n");
  // The fault is set before the click, so the request made by the button is the one that gets the
  // error with the key in it.
  sims->portal_fault({{"fault", "status"}, {"target", "debug"}, {"error", "Bad key ak-Qx93/key"}});
  open_dialog();
  child<QPushButton>(dialog(), "btn_test")->click();
  QLabel* result = child(dialog(), "lbl_test_result");
  ASSERT_TRUE(wait_until([result] { return result->text() != "Testing…"; }, 20000));
  EXPECT_TRUE(result->text().startsWith("✗ HTTP 500: ")) << result->text().toStdString();
  EXPECT_TRUE(result->text().contains("Bad key ***")) << result->text().toStdString();
  // Looking for a fragment instead of the whole key also catches a key that was masked only in
  // part.
  EXPECT_FALSE(result->text().contains("Qx93")) << result->text().toStdString();
}

TEST_F(SettingsDialogTest, ServerTestOfAnUnreachablePortalFails) {
  const int port = free_loopback_port();
  open("server_url = http://127.0.0.1:" + std::to_string(port) + "/orvane/api/ingest.php\n");
  child<QPushButton>(dialog(), "btn_test")->click();
  QLabel* result = child(dialog(), "lbl_test_result");
  // No events have been processed since the click, so the waiting text and its grey must be set by
  // the click handler itself.
  EXPECT_EQ(result->text(), "Testing…");
  EXPECT_EQ(label_colour(result), "#6b7280");
  ASSERT_TRUE(wait_until([result] { return result->text() != "Testing…"; }, 20000));
  EXPECT_TRUE(result->text().startsWith("✗")) << result->text().toStdString();
  EXPECT_EQ(label_colour(result), "#e02424");

  // Closed before the result arrives: the result is logged, nothing is shown, nothing breaks.
  child<QPushButton>(dialog(), "btn_test")->click();
  dialog()->close();
  process_events();
  // Once the workers have ended, the events are processed again, so that anything they posted for
  // the closed dialog runs inside this test.
  EXPECT_TRUE(app->wait_for_workers(20000));
  process_events();
}

}  // namespace
}  // namespace orvane::test
