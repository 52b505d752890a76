#include "desktop/ui_post.h"

#include <QMetaObject>
#include <QTimer>
#include <mutex>
#include <utility>

namespace orvane::desktop {
namespace {

// Qt hands a posted call to the UI thread under locks of its own, which ThreadSanitizer cannot
// see in a Qt not built for it. The poster therefore holds this lock while Qt stores the call,
// and the UI thread takes it before it touches the call, whether it runs it or Qt drops it
// because the target is gone. That makes the whole hand-over visible, so the tests of the
// threads report real races only. Recursive, because the poster's own moved-from copies of
// the call are destroyed while it holds the lock.
std::recursive_mutex& handover_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

class PostedCall {
 public:
  explicit PostedCall(std::function<void()> fn) : fn_(std::move(fn)) {}
  PostedCall(PostedCall&& other) noexcept : fn_(std::move(other.fn_)) {}
  PostedCall(const PostedCall&) = delete;
  PostedCall& operator=(const PostedCall&) = delete;
  PostedCall& operator=(PostedCall&&) = delete;

  // The lock is taken in the body; the member is destroyed after it, still ordered after the
  // poster's hand-over.
  ~PostedCall() { std::lock_guard lock(handover_mutex()); }

  void operator()() {
    std::function<void()> call;
    {
      std::lock_guard lock(handover_mutex());
      call = std::exchange(fn_, nullptr);
    }
    // Run unlocked: the call may post again.
    if (call) call();
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

void post_to_ui(QObject* target, std::function<void()> fn) {
  std::lock_guard lock(handover_mutex());
  QMetaObject::invokeMethod(target, PostedCall(std::move(fn)), Qt::QueuedConnection);
}

void post_to_ui_after(QObject* target, int ms, std::function<void()> fn) {
  // A timer must be started on the thread that owns it, so the arming itself is posted.
  post_to_ui(target, [target, ms, fn = std::move(fn)]() mutable {
    QTimer::singleShot(ms, target, std::move(fn));
  });
}

}  // namespace orvane::desktop
