#pragma once
// The main window's flat buttons: three colour styles, each with its own colour while the
// pointer is over the button, enabled or not.
#include <QPushButton>
#include <QString>
#include <functional>
#include <string_view>

namespace orvane::desktop {

struct ButtonColours {
  const char* background;
  const char* text;
  const char* hover;
};

// "primary", "light" or "danger"; any other name gives "light".
ButtonColours button_colours(std::string_view style);

// The style sheet of a button of these colours, with the pointer over it or not.
QString button_style_sheet(const ButtonColours& colours, bool hovered);

// A flat button in `parent` showing `text` that runs `cmd` when clicked.
QPushButton* make_button(QWidget* parent, const QString& text, std::function<void()> cmd,
                         std::string_view style = "light");

}  // namespace orvane::desktop
