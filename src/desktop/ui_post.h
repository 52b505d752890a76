#pragma once
// Hands work to the UI thread. Workers never touch a widget: they post a callable to the
// object that owns the widgets, and the UI thread runs the callables in the order posted.
// A call posted to an object that has been destroyed in the meantime is dropped.
#include <QObject>
#include <functional>
#include <memory>

namespace orvane::desktop {

// Runs fn on target's thread at the next turn of its event loop. Safe from any thread.
void post_to_ui(QObject* target, std::function<void()> fn);
// Runs fn on target's thread about ms milliseconds from now. Safe from any thread.
void post_to_ui_after(QObject* target, int ms, std::function<void()> fn);

// A widget pointer that workers may hold and post back: read it on the UI thread only; it is
// null once the widget has been destroyed. Unlike a QPointer it shares no Qt reference count
// with other threads. Made on the UI thread.
template <class Widget>
using UiHandle = std::shared_ptr<Widget*>;

template <class Widget>
UiHandle<Widget> ui_handle(Widget* widget) {
  auto handle = std::make_shared<Widget*>(widget);
  QObject::connect(widget, &QObject::destroyed, [handle] { *handle = nullptr; });
  return handle;
}

}  // namespace orvane::desktop
