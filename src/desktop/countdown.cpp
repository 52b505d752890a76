// The auto-sync interval and the one-second countdown of the next-sync line.
#include <QLabel>
#include <QTimer>
#include <climits>
#include <cmath>
#include <optional>

#include "app/agent_defaults.h"
#include "app/text_utils.h"
#include "desktop/orvane_app.h"

namespace orvane::desktop {

namespace {

QString two_digits(long long n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

int OrvaneApp::_interval_secs() const {
  // Text that is no whole number falls back to the default interval.
  const auto minutes = parse_whole_number(
      cfg.agent_value("interval_min", std::to_string(DEFAULT_SYNC_INTERVAL_MINUTES)));
  if (!minutes) return DEFAULT_SYNC_INTERVAL_MINUTES * 60;
  constexpr long long max_minutes = INT_MAX / 60;
  // Capping the minutes before multiplying keeps the seconds within int, and the floor is one
  // minute: 15 gives 900, 0 gives 60.
  return static_cast<int>(std::max(60LL, std::min(*minutes, max_minutes) * 60));
}

void OrvaneApp::_tick() {
  if (paused) {
    lbl_next_lbl->setText(QStringLiteral("Auto-sync paused ⏸"));
  } else {
    auto rem = static_cast<long long>(std::trunc(_next_sync.load() - now()));
    if (rem <= 0) {
      // A sync still running is not started a second time, but the deadline moves on either way;
      // otherwise every tick would find it passed.
      if (!syncing.load()) _start_sync_all_worker();
      _next_sync = now() + _interval_secs();
      rem = _interval_secs();
    }
    lbl_next_lbl->setText(
        QStringLiteral("Next auto-sync in %1:%2").arg(two_digits(rem / 60), two_digits(rem % 60)));
  }
  // Arms the next tick, paused or not, so the line notices when the pause ends.
  tick_timer_->start(1000);
}

}  // namespace orvane::desktop
