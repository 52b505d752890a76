#include "desktop/main_window.h"

#include <QCloseEvent>

namespace orvane::desktop {

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  emit closeRequested();
}

}  // namespace orvane::desktop
