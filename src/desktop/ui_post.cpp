#include "desktop/ui_post.h"

#include <QMetaObject>
#include <QTimer>

namespace orvane::desktop {

void post_to_ui(QObject* target, std::function<void()> fn) {
  QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

void post_to_ui_after(QObject* target, int ms, std::function<void()> fn) {
  // A timer must be started on the thread that owns it, so the arming itself is posted.
  post_to_ui(target, [target, ms, fn = std::move(fn)]() mutable {
    QTimer::singleShot(ms, target, std::move(fn));
  });
}

}  // namespace orvane::desktop
