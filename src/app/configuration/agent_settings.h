#pragma once
// The agent's settings, read from section [agent] of config.ini by one function with every
// reading rule, and the values that those rules read as something the user probably did not mean.
#include <string>
#include <vector>

#include "app/configuration/agent_defaults.h"
#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"

namespace orvane {

// A value that the reading rules read as something the user probably did not mean.
struct OddSetting {
  std::string key;
  std::string value;    // as config.ini holds it, trimmed
  std::string reading;  // "off", "5 minutes", …
  std::string advice;   // "write true to encrypt uploads"

  // `"yes" is read as off`, on one line however the value was continued in the file.
  std::string found() const;
  // `encrypt = "yes" is read as off; write true to encrypt uploads`
  std::string text() const;
};

struct AgentSettings {
  // The portal's registry credentials and the single-account upload identity.
  std::string master_key;
  std::string master_secret;
  std::string user_id;
  std::string api_key;
  std::string secret_key;
  std::string server_url;
  std::string tally_host = std::string(DEFAULT_TALLY_HOST);
  // Seconds between two automatic syncs of the desktop agent, at least one minute.
  int sync_interval_seconds = DEFAULT_SYNC_INTERVAL_MINUTES * 60;
  bool compress = true;
  bool encrypt = true;
  // Vouchers per upload. When the setting cannot be a batch size, `voucher_batch_size_fault`
  // says why and every voucher phase fails with it: guessing a size would hide a mistyped
  // setting.
  long long voucher_batch_size = DEFAULT_VOUCHER_BATCH_SIZE;
  std::string voucher_batch_size_fault;
  // Each value read as the user probably did not mean; each run warns of them once.
  std::vector<OddSetting> odd_values;

  bool has_master_keys() const { return !master_key.empty() && !master_secret.empty(); }
  // The portal's company registry can be asked.
  bool has_registry() const { return has_master_keys() && !server_url.empty(); }
};

// Values are trimmed. A key the object lacks reads as its built-in value (agent_defaults.h), the
// identities and server_url as empty. A switch is on when its value is "true" in any letter case;
// `interval_min` that is no whole number reads as the default, below one minute as one minute;
// an empty `voucher_batch_size` reads as the default.
AgentSettings read_agent_settings(const Config& cfg);
AgentSettings read_agent_settings(const SharedConfig& cfg);

}  // namespace orvane
