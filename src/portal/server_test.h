#pragma once
// The server test: fetch the portal's self-report from debug.php, log it, show one result.
#include <functional>
#include <string>
#include <string_view>

#include "app/activity_log.h"
#include "app/config.h"

namespace orvane {

struct ServerTestResult {
  std::string text;
  bool success = false;
};

// The test URL for the given settings, or "" when the server URL is empty.
std::string server_test_url(std::string_view server_url, std::string_view uid,
                            std::string_view key);

// Runs the whole test on the calling thread (never the UI thread): reads the configuration
// once, logs through `log`, logs the result and then hands it to `show_result` when given.
// Never throws.
ServerTestResult do_test_server(
    const SharedConfig& cfg, const TaggedLog& log,
    const std::function<void(const ServerTestResult&)>& show_result = {});

}  // namespace orvane
