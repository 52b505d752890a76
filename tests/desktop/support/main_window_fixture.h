#pragma once
// A main window built on a temporary data folder, with a clock and a screen height that the
// test sets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>

#include "desktop/company_list_area.h"
#include "desktop/main_window.h"
#include "desktop/orvane_app.h"
#include "desktop/support/qt_app.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane::test {

class MainWindowTest : public ::testing::Test {
 protected:
  // Builds the controller; a config.ini with `config_text` is written first unless empty.
  void build(const std::string& config_text = "") {
    if (!config_text.empty()) write_file(dir / "config.ini", config_text);
    desktop::AppContext context;
    context.config_file = dir / "config.ini";
    context.log_file = dir / "orvane_agent.log";
    context.logo_folders = {dir / "resources", dir.path()};
    context.now = [this] { return clock; };
    context.screen_height = [this] { return screen_height; };
    context.countdown_step_ms = 20;  // a clock the test sets shows at once
    app = std::make_unique<desktop::OrvaneApp>(std::move(context));
  }

  desktop::MainWindow* window() const { return app->window(); }
  // Waits until the auto-sync line shows `text`.
  bool wait_countdown(const char* text) const {
    return wait_until([&] { return find("lbl_next_lbl")->text() == QString::fromUtf8(text); });
  }

  template <class W = QLabel>
  W* find(const char* name) const {
    W* widget = window()->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  TempDir dir;
  double clock = 1'000'000.0;
  int screen_height = 900;
  std::unique_ptr<desktop::OrvaneApp> app;
};

}  // namespace orvane::test
