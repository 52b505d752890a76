// The auto-sync interval, as config.ini sets it.
#include <charconv>
#include <climits>
#include <optional>

#include "app/text_utils.h"
#include "desktop/orvane_app.h"

namespace orvane::desktop {

std::optional<long long> whole_number(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return text.front() == '-' ? LLONG_MIN : LLONG_MAX;
  if (ec != std::errc()) return std::nullopt;
  return value;
}

int OrvaneApp::_interval_secs() const {
  const auto minutes = whole_number(cfg.agent_value("interval_min", "5"));
  if (!minutes) return 300;
  constexpr long long max_minutes = INT_MAX / 60;
  return static_cast<int>(std::max(60LL, std::min(*minutes, max_minutes) * 60));
}

}  // namespace orvane::desktop
