#pragma once
// The settings a company sync reads from section [agent].
#include <string>
#include <string_view>

#include "app/agent_defaults.h"
#include "app/config.h"
#include "app/shared_config.h"

namespace orvane {

struct SyncSettings {
  std::string tally_host;
  std::string server_url;
  bool compress = true;
  bool encrypt = true;
};

// `tally_host` falls back to its built-in default, `server_url` to empty, the switches to on;
// a switch is on when its trimmed value equals "true" in any letter case.
SyncSettings read_sync_settings(const SharedConfig& cfg);

// `voucher_batch_size`: empty means DEFAULT_VOUCHER_BATCH_SIZE. Throws std::runtime_error with a
// clear reason when the value is not a whole number, and when it is below 1: a batch of no vouchers
// cannot be formed, and guessing a size would hide a mistyped setting.
long long parse_voucher_batch_size(std::string_view value);

}  // namespace orvane
