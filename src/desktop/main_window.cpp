#include "desktop/main_window.h"

#include <QCloseEvent>

namespace orvane::desktop {

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (on_close_request) on_close_request();
}

}  // namespace orvane::desktop
