#pragma once
// The server check (the settings dialog's Test button): fetch the portal's self-report from
// debug.php, log it, show one result.
#include <functional>
#include <string>
#include <string_view>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/log/activity_log.h"

namespace orvane::desktop {

struct ServerCheckResult {
  std::string text;
  bool success = false;
};

// The check's URL for the given settings, or "" when the server URL is empty.
std::string server_check_url(std::string_view server_url, std::string_view uid,
                             std::string_view key);

// Runs the whole check on the calling thread (never the UI thread): reads the configuration
// once, logs through `log`, logs the result and then hands it to `show_result` when given.
// Never throws.
ServerCheckResult check_server(
    const SharedConfig& cfg, const TaggedLog& log,
    const std::function<void(const ServerCheckResult&)>& show_result = {});

}  // namespace orvane::desktop
