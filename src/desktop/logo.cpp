/*
 * Finds the optional logo files and turns them into a window icon, a header pixmap and a tray
 * image. The lookups go through _get_logo_path, which tries the folders in order. read_png gives a
 * null image both for a missing and for an unreadable PNG, so its callers need a single isNull
 * test before they take their fallback.
 */
#include "desktop/logo.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QWidget>
#include <system_error>

#include "desktop/qt_path.h"

namespace orvane::desktop {
namespace fs = std::filesystem;

namespace {

QImage read_png(const LogoFolders& folders) {
  const auto path = _get_logo_path(folders, "logo.png");
  return path ? QImage(qt_path(*path)) : QImage();
}

}  // namespace

LogoFolders logo_folders(const fs::path& exe_dir) {
  return {exe_dir / "resources", exe_dir};
}

std::optional<fs::path> _get_logo_path(const LogoFolders& folders, const std::string& filename) {
  for (const auto& folder : folders) {
    // The error_code overload keeps a folder that cannot be read from throwing; the search just
    // moves on.
    std::error_code ec;
    const fs::path candidate = folder / filename;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<QPixmap> load_logo_image(const LogoFolders& folders, QSize size) {
  const QImage image = read_png(folders);
  if (image.isNull()) return std::nullopt;
  return QPixmap::fromImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void set_window_icon(QWidget* window, const LogoFolders& folders) {
  if (const auto ico = _get_logo_path(folders, "logo.ico")) {
    QIcon icon(qt_path(*ico));
    // QIcon reports no error for an unreadable file, but it then has no sizes, and the PNG is
    // tried instead.
    if (!icon.availableSizes().isEmpty()) {
      window->setWindowIcon(icon);
      return;
    }
  }
  if (const auto png = load_logo_image(folders, {32, 32})) {
    const QIcon icon(*png);
    window->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
  }
}

QImage generated_tray_image() {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(QColor("#0f1923"));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor("#1464f4"));
  // The disc spans 4 to 60 on both axes, leaving a 4-pixel rim of the background.
  painter.drawEllipse(QRectF(4, 4, 56, 56));
  return image;
}

QImage tray_image(const LogoFolders& folders) {
  const QImage image = read_png(folders);
  if (image.isNull()) return generated_tray_image();
  return image.convertToFormat(QImage::Format_RGBA8888)
      .scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace orvane::desktop
