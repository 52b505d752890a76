#include "desktop/tray_icon.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include "desktop/ui_post.h"

namespace orvane::desktop {

TrayIcon::TrayIcon(QWidget* app_root, const LogoFolders& folders, std::function<void()> quit)
    : root_(app_root),
      quit_(quit ? std::move(quit) : [] { QCoreApplication::quit(); }),
      menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()) {
  open_ = menu_->addAction(QStringLiteral("Open Orvane Agent"));
  menu_->setDefaultAction(open_);
  menu_->addSeparator();
  quit_item_ = menu_->addAction(QStringLiteral("Quit"));
  QObject::connect(open_, &QAction::triggered, icon_.get(), [this] { show_win(); });
  QObject::connect(quit_item_, &QAction::triggered, icon_.get(), [this] { quit_app(); });
  QObject::connect(
      icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
      [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
          open_->trigger();
      });
  icon_->setObjectName(QStringLiteral("OrvaneAgent"));
  icon_->setIcon(QIcon(QPixmap::fromImage(tray_image(folders))));
  icon_->setToolTip(QStringLiteral("Orvane Mobile"));
  icon_->setContextMenu(menu_.get());
  icon_->show();
}

TrayIcon::~TrayIcon() {
  icon_->hide();
}

void TrayIcon::show_win() {
  if (!root_) return;
  QPointer<QWidget> root = root_;
  post_to_ui(root, [root] { root->show(); });
  post_to_ui(root, [root] { root->raise(); });
}

void TrayIcon::quit_app() {
  icon_->hide();
  if (root_) post_to_ui(root_, quit_);
}

std::unique_ptr<TrayIcon> run_tray(QWidget* app_root, const LogoFolders& folders) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  return std::make_unique<TrayIcon>(app_root, folders);
}

}  // namespace orvane::desktop
