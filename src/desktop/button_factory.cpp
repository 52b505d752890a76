#include "desktop/button_factory.h"

#include <QEvent>

#include "desktop/palette.h"
#include "desktop/symbol_button.h"

namespace orvane::desktop {
namespace {

// Swaps the background on Enter/Leave. An event filter sees these events also while the
// button is disabled, where a style sheet's :hover state would not apply.
class HoverColour : public QObject {
 public:
  HoverColour(QPushButton* button, ButtonColours colours)
      : QObject(button), button_(button), colours_(colours) {
    button_->setStyleSheet(button_style_sheet(colours_, false));
    button_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == button_) {
      if (event->type() == QEvent::Enter)
        button_->setStyleSheet(button_style_sheet(colours_, true));
      if (event->type() == QEvent::Leave)
        button_->setStyleSheet(button_style_sheet(colours_, false));
    }
    return false;
  }

 private:
  QPushButton* button_;
  ButtonColours colours_;
};

}  // namespace

ButtonColours button_colours(std::string_view style) {
  if (style == "primary") return {"#1464f4", "#ffffff", "#0d4db8"};
  if (style == "danger") return {"#fef2f2", "#b91c1c", "#fee2e2"};
  return {"#f3f4f6", "#374151", "#e5e7eb"};
}

QString button_style_sheet(const ButtonColours& colours, bool hovered) {
  // Disabled buttons keep their background and grey their text, as flat buttons do.
  return QStringLiteral(
             "QPushButton { background: %1; color: %2; border: none; padding: 6px 10px; }"
             " QPushButton:disabled { color: #a3a3a3; }")
      .arg(QString::fromLatin1(hovered ? colours.hover : colours.background),
           QString::fromLatin1(colours.text));
}

QPushButton* make_button(QWidget* parent, const QString& text, std::function<void()> cmd,
                         std::string_view style) {
  auto* button = new SymbolButton(text, parent);
  button->setFont(ui_font(9, true));
  button->setCursor(Qt::PointingHandCursor);
  button->setFlat(true);
  button->setFocusPolicy(Qt::TabFocus);
  new HoverColour(button, button_colours(style));
  if (cmd)
    QObject::connect(button, &QPushButton::clicked, button, [cmd = std::move(cmd)] { cmd(); });
  return button;
}

}  // namespace orvane::desktop
