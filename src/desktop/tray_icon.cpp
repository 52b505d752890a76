/*
 * Puts the agent's icon in the system tray, with a menu to open the window or quit, and shows
 * notifications beside it. Clicks and menu items end in calls posted to the main window's event
 * loop, so they are dropped once that window is gone. Notifications go to the caller's function
 * when one was given, otherwise to the icon itself.
 */
#include "desktop/tray_icon.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPixmap>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>
#include <fstream>
#include <system_error>

#include "app/product_names.h"
#include "desktop/qt_path.h"
#include "desktop/shown_text.h"
#include "desktop/ui_post.h"

namespace orvane::desktop {
namespace {

// In milliseconds, and only a hint: the system may show the notice for a different time.
constexpr int kNoticeMs = 15000;
// Windows cuts a notification's text at 256 characters: a long list is shortened.
constexpr std::size_t kNamedCompanies = 3;

// Names the first three companies and counts the rest: five companies A to E give "A, B, C and 2
// more did not sync."
QString sync_failure_text(const std::vector<std::string>& companies,
                          const std::filesystem::path& log_file) {
  QStringList names;
  for (std::size_t i = 0; i < companies.size() && i < kNamedCompanies; ++i)
    names << QString::fromStdString(companies[i]);
  QString list = names.join(QStringLiteral(", "));
  if (companies.size() > kNamedCompanies)
    list += QStringLiteral(" and %1 more").arg(companies.size() - kNamedCompanies);
  // Both values go in with one arg call, so a "%2" inside a company name is not taken for the
  // placeholder of the log path.
  return QStringLiteral("%1 did not sync. Details in the log: %2").arg(list, qt_path(log_file));
}

}  // namespace

TrayIcon::TrayIcon(QWidget* app_root, const LogoFolders& folders, std::function<void()> quit,
                   ShowMessage show_message)
    : root_(app_root),
      quit_(quit ? std::move(quit) : [] { QCoreApplication::quit(); }),
      show_message_(std::move(show_message)),
      menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()) {
  open_ = menu_->addAction(QStringLiteral("Open ") + QString::fromUtf8(AGENT_PRODUCT_NAME));
  menu_->setDefaultAction(open_);
  menu_->addSeparator();
  quit_item_ = menu_->addAction(QStringLiteral("Quit"));
  // The icon is the context object of these connections, so they end with it and cannot call into
  // a destroyed TrayIcon.
  QObject::connect(open_, &QAction::triggered, icon_.get(), [this] { show_win(); });
  QObject::connect(quit_item_, &QAction::triggered, icon_.get(), [this] { quit_app(); });
  QObject::connect(
      icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
      [this](QSystemTrayIcon::ActivationReason reason) {
        // A click or double click does the same as the Open item; other reasons, such as the right
        // click that brings up the menu, are ignored.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
          open_->trigger();
      });
  icon_->setObjectName(QString::fromUtf8(TRAY_OBJECT_NAME));
  icon_->setIcon(QIcon(QPixmap::fromImage(tray_image(folders))));
  icon_->setToolTip(QString::fromUtf8(MOBILE_PRODUCT_NAME));
  // The icon does not take ownership of the menu. menu_ is declared before icon_, so it is
  // destroyed after it; keep that order.
  icon_->setContextMenu(menu_.get());
  icon_->show();
}

TrayIcon::~TrayIcon() {
  icon_->hide();
}

void TrayIcon::show_win() {
  if (!root_) return;
  // The calls hold their own guarded pointer instead of `this`, so they do not depend on the tray
  // icon still existing.
  QPointer<QWidget> root = root_;
  post_to_ui(root, [root] { root->show(); });
  post_to_ui(root, [root] { root->raise(); });
}

void TrayIcon::show_sync_failure(const std::vector<std::string>& companies,
                                 const std::filesystem::path& log_file) {
  const QString title = QString::fromUtf8(AGENT_PRODUCT_NAME) + QStringLiteral(" — sync failed");
  const QString text = shown_text(sync_failure_text(companies, log_file));
  if (show_message_)
    show_message_(title, text);
  else
    icon_->showMessage(title, text, QSystemTrayIcon::Warning, kNoticeMs);
}

void TrayIcon::show_running_in_tray() {
  const QString title = QString::fromUtf8(AGENT_PRODUCT_NAME) + QStringLiteral(" is running");
  const QString text = QStringLiteral(
      "It syncs in the background from the notification area. Click its icon to open it; if you "
      "do not see it, it is behind the arrow by the clock.");
  if (show_message_)
    show_message_(title, text);
  else
    icon_->showMessage(title, text, QSystemTrayIcon::Information, kNoticeMs);
}

bool show_tray_notice_once(TrayIcon& tray, const std::filesystem::path& app_dir) {
  const std::filesystem::path marker = app_dir / "tray_notice.shown";
  std::error_code ec;
  // An error while looking for the marker counts as already shown, so a folder that cannot be read
  // does not bring the notice at every start.
  if (std::filesystem::exists(marker, ec) || ec) return false;
  tray.show_running_in_tray();
  std::ofstream{marker};  // a marker that cannot be written brings the notice again next time
  return true;
}

void TrayIcon::quit_app() {
  // The icon disappears at once, while quit_ is posted as a copy and runs after the menu's handler
  // has returned.
  icon_->hide();
  if (root_) post_to_ui(root_, quit_);
}

std::unique_ptr<TrayIcon> run_tray(QWidget* app_root, const LogoFolders& folders) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  return std::make_unique<TrayIcon>(app_root, folders);
}

}  // namespace orvane::desktop
