#include "desktop/symbol_button.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace orvane::desktop {
namespace {

// The picture is drawn at most this many pixels wide and high (its font's metrics say), on a
// canvas three times as wide and high, then cut to its ink and scaled to the button. Small enough
// that Qt draws and scales it on the calling thread: larger images it hands to a pool of threads.
constexpr int DRAW_PIXELS = 48;
constexpr qreal DRAW_SIDE = 64;
constexpr int CANVAS_SIDE = 192;

// The smallest rectangle around the pixels that are not fully transparent; null when none are.
QRect ink_of(const QImage& image) {
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

QPixmap symbol_picture(const QString& symbol, const QFont& font, const QColor& colour, QSize size) {
  if (symbol.isEmpty() || size.isEmpty()) return {};
  QFont drawing = font;
  drawing.setPixelSize(DRAW_PIXELS);
  // Where the font's metrics put the ink. Metrics far off (a line five times as high as the
  // font's size) would put it beside the canvas: the size comes down until their box fits.
  QRectF box = QFontMetricsF(drawing).boundingRect(symbol);
  if (const qreal largest = std::max(box.width(), box.height()); largest > DRAW_SIDE) {
    drawing.setPixelSize(std::max(8, static_cast<int>(DRAW_PIXELS * DRAW_SIDE / largest)));
    box = QFontMetricsF(drawing).boundingRect(symbol);
  }
  QImage canvas(CANVAS_SIDE, CANVAS_SIDE, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(drawing);
    painter.setPen(colour);
    painter.drawText(QPointF((CANVAS_SIDE - box.width()) / 2 - box.left(),
                             (CANVAS_SIDE - box.height()) / 2 - box.top()),
                     symbol);
  }
  const QRect drawn = ink_of(canvas);
  if (drawn.isNull()) return {};
  const QImage fitted =
      canvas.copy(drawn).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage square(size, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  QPainter(&square).drawImage((size.width() - fitted.width()) / 2,
                              (size.height() - fitted.height()) / 2, fitted);
  return QPixmap::fromImage(square);
}

SymbolButton::SymbolButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString SymbolButton::symbol_of(const QString& text) {
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  if (blank <= 0 || text.at(0).isLetterOrNumber()) return {};
  return text.left(blank);
}

QString SymbolButton::words_of(const QString& text) {
  const QString symbol = symbol_of(text);
  return symbol.isEmpty() ? text : text.mid(symbol.size()).trimmed();
}

QSize SymbolButton::symbol_size() const {
  const int side = QFontMetrics(font()).height();
  return {side, side};
}

QStyleOptionButton SymbolButton::option() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = words_of(text());
  const QString symbol = symbol_of(text());
  if (symbol.isEmpty()) return option;
  option.iconSize = symbol_size();
  const QColor colour = palette().color(QPalette::ButtonText);
  const QString key =
      symbol + font().key() + colour.name() + QString::number(option.iconSize.height());
  if (key != picture_key_) {
    picture_key_ = key;
    picture_ = symbol_picture(symbol, font(), colour, option.iconSize);
    if (picture_.isNull()) {  // a character that no font draws leaves its place empty
      picture_ = QPixmap(option.iconSize);
      picture_.fill(Qt::transparent);
    }
  }
  option.icon = QIcon(picture_);
  return option;
}

QSize SymbolButton::sizeHint() const {
  ensurePolished();
  const QStyleOptionButton button = option();
  const QFontMetrics metrics(font());
  QSize contents(metrics.horizontalAdvance(button.text), metrics.height());
  // The picture and the two blanks that stood between it and the words.
  if (!button.icon.isNull())
    contents.rwidth() += button.iconSize.width() + 2 * metrics.horizontalAdvance(QLatin1Char(' '));
  return style()->sizeFromContents(QStyle::CT_PushButton, &button, contents, this);
}

QSize SymbolButton::minimumSizeHint() const {
  return sizeHint();
}

void SymbolButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  painter.drawControl(QStyle::CE_PushButton, option());
}

}  // namespace orvane::desktop
