#pragma once
// The one way a text the agent did not write itself (a failure, a server's answer, a company
// name) reaches a widget or a tray notice: with every credential the process knows masked, as
// the log has it (app/known_secrets.h).
#include <QString>
#include <string_view>

namespace orvane::desktop {

QString shown_text(std::string_view text);
QString shown_text(const QString& text);

}  // namespace orvane::desktop
