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

// Connects a signal that may be emitted on any thread to fn, which then runs on target's
// thread through post_to_ui with copies of the signal's arguments: in the order emitted, in
// the one queue with every other call posted to that thread, and not at all once target is
// gone. A queued connection would take the same queue, but Qt copies its arguments under locks
// ThreadSanitizer cannot see; post_to_ui makes that hand-over visible.
template <class Sender, class... Args, class Fn>
QMetaObject::Connection connect_to_ui(const Sender* sender, void (Sender::*signal)(Args...),
                                      QObject* target, Fn fn) {
  return QObject::connect(
      sender, signal, target,
      [target, fn](Args... args) { post_to_ui(target, [fn, args...] { fn(args...); }); },
      Qt::DirectConnection);
}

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
