/*
 * Reads the auto-sync interval from the configuration in minutes and returns it in seconds.
 */
#include "desktop/sync_interval.h"

#include <algorithm>
#include <climits>
#include <string>

#include "app/agent_defaults.h"
#include "app/shared_config.h"
#include "app/text_utils.h"

namespace orvane::desktop {

int sync_interval_seconds(const SharedConfig& cfg) {
  const auto minutes = parse_whole_number(
      cfg.agent_value("interval_min", std::to_string(DEFAULT_SYNC_INTERVAL_MINUTES)));
  if (!minutes) return DEFAULT_SYNC_INTERVAL_MINUTES * 60;
  constexpr long long max_minutes = INT_MAX / 60;
  // Capping before the multiplication keeps the result within an int. 15 gives 900, and 0 is
  // raised to 60.
  return static_cast<int>(std::max(60LL, std::min(*minutes, max_minutes) * 60));
}

}  // namespace orvane::desktop
