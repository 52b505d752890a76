#pragma once
// The first-run setup window: the administrator pastes the configuration block from the
// portal; the window checks it names the portal credentials and writes it as config.ini.
#include <QPointer>
#include <filesystem>
#include <string>

#include "desktop/logo.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace orvane::desktop {

// The block the text box starts with, eight lines each ended by a line feed.
std::string setup_template();

class SetupWindow {
 public:
  // Builds the window on `root`; does not show it or run an event loop.
  SetupWindow(QWidget* root, std::filesystem::path config_file, const LogoFolders& folders = {});

  // The save button: checks the block, writes config.ini and closes the window, or shows
  // the first error and leaves the window open.
  void _save();

  QPointer<QWidget> root;
  QPlainTextEdit* txt = nullptr;
  QLabel* lbl_err = nullptr;
  QPushButton* btn_save = nullptr;

 private:
  void show_error(const std::string& text);

  std::filesystem::path config_file_;
};

// Shows the setup window and runs an event loop until it is saved or closed.
void run_setup_window(const std::filesystem::path& config_file, const LogoFolders& folders);

}  // namespace orvane::desktop
