/*
 * Builds the agent's fonts and label colours, and registers the families Qt falls back to when the
 * requested ones are not installed.
 */
#include "desktop/palette.h"

#include <QFontDatabase>
#include <QStringList>

namespace orvane::desktop {

QFont ui_font(int point_size, bool bold) {
  QFont font(QStringLiteral("Segoe UI"), point_size, bold ? QFont::Bold : QFont::Normal);
  // The hint steers Qt's choice if neither the family nor a registered substitute is found.
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont mono_font(int point_size) {
  QFont font(QStringLiteral("Consolas"), point_size);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

void install_font_fallbacks() {
  QFont::insertSubstitutions(
      QStringLiteral("Segoe UI"),
      QStringList{QStringLiteral("Segoe UI Emoji"), QStringLiteral("DejaVu Sans"),
                  QStringLiteral("Noto Sans"), QStringLiteral("Noto Color Emoji")});
  // Placed last in the list, so the system's own fixed-pitch font serves where DejaVu Sans Mono is
  // missing too.
  const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  QFont::insertSubstitutions(QStringLiteral("Consolas"),
                             QStringList{QStringLiteral("DejaVu Sans Mono"), fixed});
}

QString colours_css(const QString& fg, const QString& bg) {
  return QStringLiteral("color: %1; background: %2;").arg(fg, bg);
}

}  // namespace orvane::desktop
