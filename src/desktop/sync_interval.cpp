// The auto-sync interval, as config.ini sets it.
#include <climits>
#include <optional>

#include "app/agent_defaults.h"
#include "app/text_utils.h"
#include "desktop/orvane_app.h"

namespace orvane::desktop {

int OrvaneApp::interval_secs() const {
  const auto minutes = parse_whole_number(
      cfg.agent_value("interval_min", std::to_string(DEFAULT_SYNC_INTERVAL_MINUTES)));
  if (!minutes) return DEFAULT_SYNC_INTERVAL_MINUTES * 60;
  constexpr long long max_minutes = INT_MAX / 60;
  return static_cast<int>(std::max(60LL, std::min(*minutes, max_minutes) * 60));
}

}  // namespace orvane::desktop
