#include "desktop/ui_post.h"

#include <QMetaObject>
#include <QTimer>
#include <mutex>

namespace orvane::desktop {
namespace {

// A posted call travels in a parcel with its own lock. Qt's queue hands the parcel over under
// locks of Qt's own, which ThreadSanitizer cannot see in a Qt not built for it; this lock makes
// the hand-over of everything the call captured visible, so that the tests of the threads
// report real races only.
struct Parcel {
  std::mutex mutex;
  std::function<void()> fn;
};

}  // namespace

void post_to_ui(QObject* target, std::function<void()> fn) {
  auto parcel = std::make_shared<Parcel>();
  {
    std::lock_guard lock(parcel->mutex);
    parcel->fn = std::move(fn);
  }
  QMetaObject::invokeMethod(
      target,
      [parcel] {
        std::function<void()> call;
        {
          std::lock_guard lock(parcel->mutex);
          call = std::move(parcel->fn);
        }
        if (call) call();
      },
      Qt::QueuedConnection);
}

void post_to_ui_after(QObject* target, int ms, std::function<void()> fn) {
  // A timer must be started on the thread that owns it, so the arming itself is posted.
  post_to_ui(target, [target, ms, fn = std::move(fn)]() mutable {
    QTimer::singleShot(ms, target, std::move(fn));
  });
}

}  // namespace orvane::desktop
