#pragma once
// The main window's named colours and the agent's UI font.
#include <QFont>
#include <QString>

namespace orvane::desktop {

inline constexpr const char* BLUE = "#1464f4";
inline constexpr const char* BG = "#f0f4f9";
inline constexpr const char* WHITE = "#ffffff";
inline constexpr const char* LINE = "#dfe6ee";
inline constexpr const char* INK = "#17202a";
inline constexpr const char* MUTED = "#617080";

// "Segoe UI" where installed; elsewhere the substitutes registered by install_font_fallbacks.
QFont ui_font(int point_size, bool bold = false);
// "Consolas" where installed, else the system's fixed-pitch font.
QFont mono_font(int point_size);
// Registers substitutes for "Segoe UI" and "Consolas" (DejaVu/Noto on Linux, so that the
// symbols at the start of button texts still render). Call once after QApplication exists.
void install_font_fallbacks();

// "color: X; background: Y;" for a label's style sheet.
QString colours_css(const QString& fg, const QString& bg);

}  // namespace orvane::desktop
