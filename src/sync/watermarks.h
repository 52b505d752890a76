#pragma once
// Reading, seeding and storing voucher watermarks. A watermark is an AlterId; 0 means the
// company has not been delivered yet and its next sync is a full export.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "tally/alter_id.h"

namespace orvane {

// A stored watermark that is not a number, read by the headless flavour.
class WatermarkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A whole decimal number, optionally signed, with blanks around it allowed. A negative number
// reads as 0: ALTERIDs are positive, and 0 means "not delivered yet" just as a negative start
// value would. Nothing when the text is not such a number.
std::optional<AlterId> parse_signed_whole_number(std::string_view text);

enum class WatermarkReading {
  lenient,  // desktop: a value that is not a number reads as 0
  strict,   // headless: a value that is not a number is a failure (WatermarkError)
};

// The stored watermark under `key` in section [agent]: absent or blank reads as 0.
AlterId read_stored_watermark(const Config& cfg, std::string_view key, WatermarkReading reading);

// The portal's `last_voucher_alterid`: absent, null, false, 0 or "" read as 0; a number as its
// whole part; a text holding a whole decimal number as that number; anything else as 0.
AlterId read_portal_watermark(const nlohmann::json& value);

// Sets the watermark in section [agent] (created when missing). Does not save.
void store_watermark(Config& cfg, std::string_view key, const AlterId& value);

}  // namespace orvane
