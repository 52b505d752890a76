/*
 * Checks the first-time setup window, where the user pastes a config block that is validated and
 * then written to config.ini. The fixture tests own the window directly and see a successful save
 * by the window deleting itself; a refused block leaves it open with a message in lbl_err. The
 * SetupWindowRun tests go through run_setup_window instead, which blocks, so they act on the
 * window from a timer queued beforehand. Each test has its own temporary folder, so no config
 * carries over.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "app/configuration/config.h"
#include "app/platform/platform_files.h"
#include "desktop/setup_window.h"
#include "desktop/support/qt_app.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

class SetupWindowTest : public ::testing::Test {
 protected:
  // `dir` must stay declared before `root`, whose initialiser uses its path. WA_DeleteOnClose
  // makes closing destroy the window, which sets the QPointer to null; closed() depends on that.
  SetupWindowTest() : root(new desktop::SetupWindow(dir / "config.ini")) {
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->show();
  }
  // After a successful save the window has already deleted itself and data() is null, which delete
  // accepts.
  ~SetupWindowTest() override { delete root.data(); }

  QPlainTextEdit* box() const { return root->findChild<QPlainTextEdit*>(QStringLiteral("txt")); }
  QPushButton* save_button() const {
    return root->findChild<QPushButton*>(QStringLiteral("btn_save"));
  }
  // Replaces the whole text, so one window can take several blocks in turn. Processing events
  // afterwards lets a window that closed be deleted before closed() or error() is asked.
  void save(const std::string& block) {
    box()->setPlainText(QString::fromStdString(block));
    save_button()->click();
    process_events();
  }
  // The error label goes with the window: a closed window shows no error.
  std::string error() const {
    return closed() ? std::string()
                    : root->findChild<QLabel*>(QStringLiteral("lbl_err"))->text().toStdString();
  }
  bool closed() const { return root.isNull(); }

  TempDir dir;
  QPointer<QWidget> root;  // null once the window has closed
};

TEST_F(SetupWindowTest, OpensWithTheTemplateBlock) {
  EXPECT_EQ(root->windowTitle(), "Orvane — First Time Setup");
  EXPECT_EQ(root->size(), QSize(480, 430));
  EXPECT_EQ(root->minimumSize(), root->maximumSize());
  EXPECT_EQ(box()->toPlainText().toStdString(),
            "[agent]\n"
            "master_key    = \n"
            "master_secret = \n"
            "server_url = http://\n"
            "tally_host = http://127.0.0.1:9000\n"
            "interval_min = 5\n"
            "compress = true\n"
            "encrypt = true\n");
  // Reads the name that a screen reader would be given for the button. Qt owns the returned
  // interface, so the test does not delete it.
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(save_button());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(QAccessible::Name), "Save & Start →");
  EXPECT_EQ(error(), "");
  EXPECT_NE(root->findChild<QLabel*>(), nullptr);
}

TEST_F(SetupWindowTest, RefusesBlocksWithoutCredentialsAndWritesNothing) {
  struct Case {
    const char* block;
    const char* error;
  };
  // All cases go through the same window, so each refusal must also leave it usable for the next.
  // "[Agent]" shows that the section name is case-sensitive, user_id with api_key does not replace
  // the master key here, and a value of spaces or a missing option counts as empty.
  for (const Case& c : {
           Case{"", "Error: config must start with [agent]"},
           Case{"[Agent]\nmaster_key = k\nmaster_secret = s\nserver_url = u\n",
                "Error: config must start with [agent]"},
           Case{"[agent]\nmaster_key = \nmaster_secret = s\nserver_url = u\n",
                "Error: master_key is empty"},
           Case{"[agent]\nuser_id = 7\napi_key = a\nserver_url = u\n",
                "Error: master_key is empty"},
           Case{"[agent]\nmaster_key = k\nmaster_secret =   \nserver_url = u\n",
                "Error: master_secret is empty"},
           Case{"[agent]\nmaster_key = k\nmaster_secret = s\n", "Error: server_url is empty"},
       }) {
    save(c.block);
    EXPECT_EQ(error(), c.error) << c.block;
    EXPECT_FALSE(closed());
    EXPECT_FALSE(std::filesystem::exists(dir / "config.ini"));
  }
  // Both master_key and master_secret are empty in the template, yet only master_key is named: the
  // first problem found is the one reported. The user's text must survive the refusal.
  save(desktop::setup_template());  // the untouched template
  EXPECT_EQ(error(), "Error: master_key is empty");
  EXPECT_EQ(box()->toPlainText().toStdString(), desktop::setup_template());
}

TEST_F(SetupWindowTest, ShowsParseErrorsCutTo90Characters) {
  // The second master_key makes the block unparsable, although every required option has a value.
  save("[agent]\nmaster_key = a\nmaster_key = b\nmaster_secret = s\nserver_url = u\n");
  EXPECT_FALSE(error().empty());
  EXPECT_LE(QString::fromStdString(error()).size(), 90);
  EXPECT_FALSE(closed());
  EXPECT_FALSE(std::filesystem::exists(dir / "config.ini"));

  std::string long_name;  // characters, not bytes, are counted
  // "é" takes two bytes in UTF-8 but one QString unit. The repeated 100-letter section name forces
  // an error longer than the limit, and exactly 90 units must remain; a cut at 90 bytes would
  // leave far fewer.
  for (int i = 0; i < 100; ++i) long_name += "é";
  save("[agent]\n[" + long_name + "]\n[" + long_name + "]\n");
  EXPECT_EQ(QString::fromStdString(error()).size(), 90) << error();
}

TEST_F(SetupWindowTest, WritesExactlyThePastedBlockAndCloses) {
  // An earlier config with sync progress in it: the save must replace the file, not merge into it,
  // so this option is absent from the expected text.
  write_file(dir / "config.ini", "[agent]\nlast_voucher_alterid__Acme = 99\n");
  // Exact in values, not in layout: the comment line and "; a note" are dropped, option names
  // become lower case (Master_Key to master_key), and a blank line follows each section. [other]
  // is kept, and may stand before [agent].
  save(
      "  \n[other]\nNote = kept\n\n# a comment line\n[agent]\n"
      "Master_Key = mk\nmaster_secret = ms ; a note\nserver_url = https://portal.example/api\n\n");
  EXPECT_EQ(error(), "");
  EXPECT_TRUE(closed());
  // The file is compared with the platform's own line ends, so the expected text is built with
  // them.
  const std::string nl(platform_eol());
  EXPECT_EQ(read_file(dir / "config.ini"),
            "[other]" + nl + "note = kept" + nl + nl + "[agent]" + nl + "master_key = mk" + nl +
                "master_secret = ms" + nl + "server_url = https://portal.example/api" + nl + nl);
  EXPECT_TRUE(is_configured(dir / "config.ini"));
}

TEST_F(SetupWindowTest, ShowsAWriteFailureAndStaysOpen) {
  std::filesystem::create_directory(dir / "config.ini");  // a folder where the file should go
  save("[agent]\nmaster_key = k\nmaster_secret = s\nserver_url = u\n");
  EXPECT_FALSE(error().empty());
  EXPECT_LE(QString::fromStdString(error()).size(), 90);
  EXPECT_FALSE(closed());
}

// The window that run_setup_window shows, once it is on screen.
QWidget* open_setup_window() {
  // Hidden windows are passed over, so null means that no setup window is on screen.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "setup_window" && widget->isVisible()) return widget;
  return nullptr;
}

TEST(SetupWindowRun, ReturnsWhenClosedWithoutSavingAndWritesNothing) {
  TempDir dir;
  // The timer can fire only when events are processed, which happens inside run_setup_window,
  // after the window is up. It must be queued first, because that call does not return while the
  // window is open.
  QTimer::singleShot(0, [] { open_setup_window()->close(); });
  desktop::run_setup_window(dir / "config.ini", {});
  EXPECT_FALSE(std::filesystem::exists(dir / "config.ini"));
  process_events();
  EXPECT_EQ(open_setup_window(), nullptr);
}

TEST(SetupWindowRun, ReturnsAfterASave) {
  TempDir dir;
  // Saves by way of the widgets, as a user would; the closing that follows a good save is what
  // lets run_setup_window return.
  QTimer::singleShot(0, [] {
    QWidget* window = open_setup_window();
    window->findChild<QPlainTextEdit*>("txt")->setPlainText(
        "[agent]\nmaster_key = k\nmaster_secret = s\nserver_url = u\n");
    window->findChild<QPushButton*>("btn_save")->click();
  });
  desktop::run_setup_window(dir / "config.ini", {});
  EXPECT_TRUE(is_configured(dir / "config.ini"));
}

}  // namespace
}  // namespace orvane::test
