/*
 * Turns the text values of the agent's configuration into typed settings, with the voucher batch
 * size parsed apart from the rest because it alone can be refused with an exception.
 */
#include "sync/sync_settings.h"

#include <stdexcept>

#include "app/shared_config.h"
#include "app/text_utils.h"

namespace orvane {

SyncSettings read_sync_settings(const SharedConfig& cfg) {
  SyncSettings settings;
  settings.tally_host = cfg.agent_value("tally_host", DEFAULT_TALLY_HOST);
  settings.server_url = cfg.agent_value("server_url", "");
  // Any other text, such as "yes" or "1", switches the option off; only a missing value counts as
  // on.
  settings.compress = iequals_ascii(cfg.agent_value("compress", "true"), "true");
  settings.encrypt = iequals_ascii(cfg.agent_value("encrypt", "true"), "true");
  return settings;
}

long long parse_voucher_batch_size(std::string_view value) {
  const std::string_view text = trim(value);
  if (text.empty()) return DEFAULT_VOUCHER_BATCH_SIZE;
  const auto size = parse_whole_number(text);
  if (!size)
    throw std::runtime_error("voucher_batch_size \"" + std::string(text) +
                             "\" is not a whole number");
  if (*size < 1)
    throw std::runtime_error("voucher_batch_size \"" + std::string(text) + "\" must be at least 1");
  return *size;
}

}  // namespace orvane
