#pragma once
// The windows' text labels: plain text (never read as markup), in a given font and colours.
#include <QFont>
#include <QLabel>
#include <QString>

namespace orvane::desktop {

// A label in `parent` showing `text` in `font`, `fg` on `bg`; `name` is its object name, which
// tests and style sheets find it by (none when null).
QLabel* make_label(QWidget* parent, const char* name, const QString& text, const QFont& font,
                   const char* fg, const char* bg);

}  // namespace orvane::desktop
