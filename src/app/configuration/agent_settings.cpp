/*
 * Translates the text values of section "agent" into typed settings. Each reader trims the text,
 * interprets it and, where a value makes no sense, records an OddSetting that says how it was read
 * and what to write instead. A bad switch or interval still yields a usable value, whereas a bad
 * batch size yields a fault text. Reading never throws for an odd value here; the caller finds it
 * in the returned lists.
 */
#include "app/configuration/agent_settings.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>

#include "app/text_utils.h"

namespace orvane {
namespace {

// Holds a reference, so the configuration must outlive it; read_agent_settings keeps it as a local
// for that one call.
class AgentSection {
 public:
  explicit AgentSection(const Config& cfg) : cfg_(cfg) {}

  std::string text(std::string_view key, std::string_view fallback = "") const {
    return std::string(trim(cfg_.get("agent", key, fallback)));
  }
  bool has(std::string_view key) const { return cfg_.has_option("agent", key); }

 private:
  const Config& cfg_;
};

// On when "true" in any letter case; a key the object lacks is on.
bool read_switch(const AgentSection& agent, std::string_view key, std::string_view advice,
                 std::vector<OddSetting>& odd_values) {
  if (!agent.has(key)) return true;
  const std::string value = agent.text(key);
  const bool on = iequals_ascii(value, "true");
  // Anything but the two words is off and reported: "TRUE" is on, "false" is quietly off, while
  // "yes" or an empty value is off with an entry.
  if (!on && !iequals_ascii(value, "false"))
    odd_values.push_back({std::string(key), value, "off", std::string(advice)});
  return on;
}

int read_interval_seconds(const AgentSection& agent, std::vector<OddSetting>& odd_values) {
  const std::string value =
      agent.text("interval_min", std::to_string(DEFAULT_SYNC_INTERVAL_MINUTES));
  const std::optional<long long> minutes = parse_whole_number(value);
  const auto odd = [&](std::string reading) {
    odd_values.push_back(
        {"interval_min", value, std::move(reading), "write a whole number of minutes, 1 or more"});
  };
  // Text that is no number falls back to the default of 5 minutes, 300 seconds. A number below 1
  // takes the other path and becomes one minute.
  if (!minutes) {
    odd(std::to_string(DEFAULT_SYNC_INTERVAL_MINUTES) + " minutes");
    return DEFAULT_SYNC_INTERVAL_MINUTES * 60;
  }
  if (*minutes < 1) odd("1 minute");
  constexpr long long max_minutes = INT_MAX / 60;
  // The cap comes before the multiplication, so a huge number cannot overflow. With a 32-bit int
  // it is 35791394 minutes, or 2147483640 seconds, and is applied without an entry; 0 gives 60.
  return static_cast<int>(std::max(60LL, std::min(*minutes, max_minutes) * 60));
}

void read_voucher_batch_size(const AgentSection& agent, AgentSettings& settings) {
  const std::string value = agent.text("voucher_batch_size");
  // An absent or blank value leaves the batch size that settings started with and is not reported.
  if (value.empty()) return;
  const std::optional<long long> size = parse_whole_number(value);
  if (size && *size >= 1) {
    settings.voucher_batch_size = *size;
    return;
  }
  // The batch size itself stays unchanged here, so code that uses it must look at the fault first.
  // "0" gives "must be at least 1", "abc" gives "is not a whole number".
  settings.voucher_batch_size_fault = "voucher_batch_size \"" + value + "\" " +
                                      (size ? "must be at least 1" : "is not a whole number");
  settings.odd_values.push_back({"voucher_batch_size", value,
                                 "no batch size, so every voucher export fails",
                                 "write a whole number of vouchers, 1 or more"});
}

}  // namespace

std::string OddSetting::found() const {
  std::string shown = value;
  // Breaks and tabs become spaces one for one, which keeps the message on a single line.
  std::replace_if(
      shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
  return "\"" + shown + "\" is read as " + reading;
}

std::string OddSetting::text() const {
  return key + " = " + found() + "; " + advice;
}

AgentSettings read_agent_settings(const Config& cfg) {
  const AgentSection agent(cfg);
  AgentSettings settings;
  settings.master_key = agent.text("master_key");
  settings.master_secret = agent.text("master_secret");
  settings.user_id = agent.text("user_id");
  settings.api_key = agent.text("api_key");
  settings.secret_key = agent.text("secret_key");
  settings.server_url = agent.text("server_url");
  settings.tally_host = agent.text("tally_host", DEFAULT_TALLY_HOST);
  settings.sync_interval_seconds = read_interval_seconds(agent, settings.odd_values);
  settings.compress =
      read_switch(agent, "compress", "write true to compress uploads", settings.odd_values);
  settings.encrypt =
      read_switch(agent, "encrypt", "write true to encrypt uploads", settings.odd_values);
  read_voucher_batch_size(agent, settings);
  return settings;
}

// One lock covers the whole reading, so the settings cannot mix values from before and after a
// change.
AgentSettings read_agent_settings(const SharedConfig& cfg) {
  return cfg.with([](const Config& c) { return read_agent_settings(c); });
}

}  // namespace orvane
