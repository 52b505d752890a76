#pragma once
// The first-run setup window: the administrator pastes the configuration block from the
// portal; the window checks it names the portal credentials and writes it as config.ini.
#include <QWidget>
#include <filesystem>
#include <string>

#include "desktop/logo.h"

class QLabel;
class QPlainTextEdit;

namespace orvane::desktop {

// The block the text box starts with, eight lines each ended by a line feed.
std::string setup_template();

// The window itself; shown by run_setup_window, or by a test.
class SetupWindow : public QWidget {
  Q_OBJECT

 public:
  explicit SetupWindow(std::filesystem::path config_file, const LogoFolders& folders = {},
                       QWidget* parent = nullptr);

 private:
  // The save button: checks the block, writes config.ini and closes the window, or shows
  // the first error and leaves the window open.
  void save();
  void show_error(const std::string& text);

  std::filesystem::path config_file_;
  QPlainTextEdit* block_ = nullptr;
  QLabel* error_ = nullptr;
};

// Shows the setup window and runs an event loop until it is saved or closed.
void run_setup_window(const std::filesystem::path& config_file, const LogoFolders& folders);

}  // namespace orvane::desktop
