#pragma once
// A push button whose text may begin with a picture character and blanks ("🔌  Connect"). The
// picture comes from whichever font has the character (Segoe UI Emoji on Windows, a stand-in
// elsewhere) and is drawn scaled into a square as high as a line of the button's own font; the
// words are drawn in that font. The button's size comes from its own font alone: a fallback
// font with far larger metrics (a colour emoji font) or no font with the character at all
// neither makes the button grow nor pushes its words out of sight. text() stays the whole text.
#include <QPixmap>
#include <QPushButton>
#include <QString>

namespace orvane::desktop {

class SymbolButton : public QPushButton {
 public:
  SymbolButton(const QString& text, QWidget* parent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The leading picture character(s) and the words after the blanks; an empty symbol when the
  // text does not begin with a picture followed by a blank.
  static QString symbol_of(const QString& text);
  static QString words_of(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize symbol_size() const;
  QStyleOptionButton option() const;

  // The last picture drawn, and what it was drawn for.
  mutable QString picture_key_;
  mutable QPixmap picture_;
};

// The character(s) drawn as a picture of `size`, in `colour` where the font draws in one colour;
// only the drawn part is kept and scaled to fit, whatever the font's metrics. Null when no font
// draws anything for them.
QPixmap symbol_picture(const QString& symbol, const QFont& font, const QColor& colour, QSize size);

}  // namespace orvane::desktop
