/*
 * Masks known secrets in UTF-8 text before converting it; the QString overload goes the same way.
 */
#include "desktop/shown_text.h"

#include "app/log/known_secrets.h"

namespace orvane::desktop {

QString shown_text(std::string_view text) {
  return QString::fromStdString(mask_known_secrets(text));
}

QString shown_text(const QString& text) {
  return shown_text(text.toStdString());
}

}  // namespace orvane::desktop
