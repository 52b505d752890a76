#pragma once
// Hands work to the UI thread. Workers never touch a widget: they post a callable to the
// object that owns the widgets, and the UI thread runs the callables in the order posted.
// A call posted to an object that has been destroyed in the meantime is dropped.
#include <QObject>
#include <functional>

namespace orvane::desktop {

// Runs fn on target's thread at the next turn of its event loop. Safe from any thread.
void post_to_ui(QObject* target, std::function<void()> fn);
// Runs fn on target's thread about ms milliseconds from now. Safe from any thread.
void post_to_ui_after(QObject* target, int ms, std::function<void()> fn);

}  // namespace orvane::desktop
