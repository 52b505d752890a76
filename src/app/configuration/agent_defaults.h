#pragma once
// The built-in values of the settings that several libraries read. config.ini's table of
// defaults (config_defaults) is written from them, and each reader of a setting falls back to
// the same value.
#include <string_view>

namespace orvane {

inline constexpr std::string_view DEFAULT_TALLY_HOST = "http://127.0.0.1:9000";
// Minutes between two automatic syncs of the desktop agent.
inline constexpr long long DEFAULT_SYNC_INTERVAL_MINUTES = 5;
// Voucher blocks per upload.
inline constexpr long long DEFAULT_VOUCHER_BATCH_SIZE = 500;

}  // namespace orvane
