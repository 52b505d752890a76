#pragma once
// The main window's top-level widget. A close request only hides the window: the agent
// keeps running in the tray until its Quit.
#include <QWidget>
#include <functional>

namespace orvane::desktop {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr) : QWidget(parent) {}

  std::function<void()> on_close_request;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace orvane::desktop
