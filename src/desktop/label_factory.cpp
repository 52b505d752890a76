/*
 * Makes a QLabel with its name, font and colours set in one call. A parent, when given, owns the
 * label and deletes it.
 */
#include "desktop/label_factory.h"

#include "desktop/palette.h"

namespace orvane::desktop {

QLabel* make_label(QWidget* parent, const char* name, const QString& text, const QFont& font,
                   const char* fg, const char* bg) {
  auto* label = new QLabel(text, parent);
  if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setStyleSheet(colours_css(QString::fromLatin1(fg), QString::fromLatin1(bg)));
  return label;
}

}  // namespace orvane::desktop
