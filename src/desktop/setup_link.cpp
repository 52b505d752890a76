/*
 * Shows a clickable text and, on a left click, asks for the current address, checks it and passes
 * it on only if it qualifies.
 */
#include "desktop/setup_link.h"

#include <QMouseEvent>

namespace orvane::desktop {

// A text without a scheme, a file address or "http:" without a host all give the empty URL, which
// callers read as a refusal.
QUrl web_address(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty())
    return {};
  return url;
}

SetupLink::SetupLink(const QString& text, std::function<QString()> current_url,
                     std::function<void(const QUrl&)> open, QWidget* parent)
    : QLabel(text, parent), current_url_(std::move(current_url)), open_(std::move(open)) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
}

void SetupLink::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !current_url_ || !open_) return;
  const QUrl url = web_address(current_url_());
  if (!url.isEmpty()) open_(url);
}

}  // namespace orvane::desktop
