#pragma once
// The settings dialog: the four connection settings, the auto-sync interval, the server test
// and where the log file lies.
#include <QDialog>
#include <array>
#include <filesystem>
#include <functional>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/log/activity_log.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace orvane::desktop {

// What the dialog needs from the agent around it.
struct SettingsServices {
  SharedConfig* cfg = nullptr;
  std::filesystem::path log_file;  // shown
  TaggedLog log;
  // Runs work off the UI thread (the server test).
  std::function<void(std::function<void()>)> start_worker;
  // Runs a call on the UI thread, where the window outlives the workers.
  std::function<void(std::function<void()>)> post_to_ui;
  // The interval in effect changed: the auto-sync countdown starts again from now.
  std::function<void()> restart_countdown;
};

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  SettingsDialog(SettingsServices services, QWidget* parent);

 private:
  void add_entries(QWidget* body, QVBoxLayout* column);
  void add_interval(QWidget* body, QVBoxLayout* column);
  void add_buttons(QWidget* body, QVBoxLayout* column);
  void save();
  // The interval picked in the list is saved at once.
  void save_interval();
  void test_server();

  SettingsServices services_;
  std::array<QLineEdit*, 4> entries_{};  // master key, master secret, Tally URL, server URL
  QComboBox* interval_ = nullptr;
  QLabel* test_result_ = nullptr;
  QLabel* saved_ = nullptr;
};

}  // namespace orvane::desktop
