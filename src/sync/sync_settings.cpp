#include "sync/sync_settings.h"

#include <limits>
#include <stdexcept>

#include "app/text_utils.h"

namespace orvane {

SyncSettings read_sync_settings(const SharedConfig& cfg) {
  SyncSettings settings;
  settings.tally_host = cfg.agent_value("tally_host", DEFAULT_TALLY_HOST);
  settings.server_url = cfg.agent_value("server_url", "");
  settings.compress = iequals_ascii(cfg.agent_value("compress", "true"), "true");
  settings.encrypt = iequals_ascii(cfg.agent_value("encrypt", "true"), "true");
  return settings;
}

long long parse_voucher_batch_size(std::string_view value) {
  const std::string_view text = trim(value);
  if (text.empty()) return DEFAULT_VOUCHER_BATCH_SIZE;
  std::string_view digits = text;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  bool all_digits = !digits.empty();
  for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
  if (!all_digits)
    throw std::runtime_error("voucher_batch_size \"" + std::string(text) +
                             "\" is not a whole number");
  long long size = 0;
  constexpr long long kMax = std::numeric_limits<long long>::max();
  for (char c : digits) size = size > (kMax - 9) / 10 ? kMax : size * 10 + (c - '0');
  if (negative || size < 1)
    throw std::runtime_error("voucher_batch_size \"" + std::string(text) + "\" must be at least 1");
  return size;
}

}  // namespace orvane
