// Buttons whose text begins with a picture character keep the height of their own font's line,
// whatever font draws the picture, and their words stay in sight.
#include "desktop/symbol_button.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "desktop/button_factory.h"
#include "desktop/palette.h"
#include "desktop/support/qt_app.h"
#include "desktop/support/tall_symbol_font.h"

namespace orvane::test {
namespace {

using desktop::SymbolButton;

TEST(SymbolButton, SplitsThePictureFromTheWords) {
  struct Case {
    const char* text;
    const char* symbol;
    const char* words;
  };
  for (const Case& c : {Case{"🔌  Connect", "🔌", "Connect"}, Case{"▶ Sync Now", "▶", "Sync Now"},
                        Case{"⏸️  Pause", "⏸️", "Pause"}, Case{"Close", "", "Close"},
                        Case{"Save && Start →", "", "Save && Start →"}, Case{"", "", ""},
                        Case{" Connect", "", " Connect"}, Case{"1  Connect", "", "1  Connect"}}) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(SymbolButton::symbol_of(text), QString::fromUtf8(c.symbol)) << c.text;
    EXPECT_EQ(SymbolButton::words_of(text), QString::fromUtf8(c.words)) << c.text;
  }
}

// The columns of the button's picture that hold something other than its background.
int marked_columns(QWidget& button, int from_x) {
  const QImage image = button.grab().toImage();
  const QRgb background = image.pixel(1, 1);
  int columns = 0;
  for (int x = from_x; x < image.width() - 1; ++x)
    for (int y = 1; y < image.height() - 1; ++y)
      if (image.pixel(x, y) != background) {
        ++columns;
        break;
      }
  return columns;
}

// The pictures come from a font whose line is five times as high as its size (as the stand-in
// for the emoji font under Wine had it), or from none at all.
TEST(SymbolButton, TheFontsLineAloneSetsTheHeightAndTheWordsShow) {
  const TallSymbolFallback tall;
  ASSERT_TRUE(tall.loaded());
  QWidget parent;
  QPushButton* plain = desktop::make_button(&parent, QStringLiteral("Connect"), {}, "light");
  const int height = plain->sizeHint().height();
  QStringList texts;
  for (const QString& symbol : TallSymbolFallback::symbols()) texts << symbol + "  Connect";
  texts << QString::fromUtf8("\xF3\xBF\xBF\xBD  Connect");  // a character no font has
  for (const QString& text : texts) {
    QPushButton* button = desktop::make_button(&parent, text, {}, "light");
    EXPECT_EQ(button->sizeHint().height(), height) << text.toStdString();
    EXPECT_EQ(button->text(), text);
    button->resize(button->sizeHint());
    // The words: as many columns marked right of the picture as the plain button has.
    const int picture = QFontMetrics(button->font()).height();
    EXPECT_GE(marked_columns(*button, picture + 8), marked_columns(*plain, 8) * 3 / 4)
        << text.toStdString();
  }
}

TEST(SymbolButton, ThePictureFitsItsSquareWhateverTheFontsMetrics) {
  const QSize square(18, 18);
  for (int pixels : {4, 12, 200}) {  // metrics far below and far above the square
    QFont font = desktop::ui_font(9, true);
    font.setPixelSize(pixels);
    for (const char* symbol : {"▶", "🔌", "⚙"}) {
      const QPixmap picture =
          desktop::symbol_picture(QString::fromUtf8(symbol), font, Qt::black, square);
      ASSERT_FALSE(picture.isNull()) << symbol;
      EXPECT_EQ(picture.size(), square) << symbol;
      // The drawing fills the square along its longer side.
      const QImage image = picture.toImage();
      int left = square.width(), right = -1, top = square.height(), bottom = -1;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (qAlpha(image.pixel(x, y)) != 0) {
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
      EXPECT_GE(std::max(right - left, bottom - top), square.width() - 3) << symbol << pixels;
    }
  }
  EXPECT_TRUE(desktop::symbol_picture(QStringLiteral(" "), QFont(), Qt::black, square).isNull());
}

}  // namespace
}  // namespace orvane::test
