#pragma once
// The main window's top-level widget. A close request only hides the window: the agent
// keeps running in the tray until its Quit.
#include <QWidget>

namespace orvane::desktop {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr) : QWidget(parent) {}

 signals:
  // The user asked to close the window; it stays open until someone hides it.
  void closeRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace orvane::desktop
