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

// A company's watermark under its key (watermark_key), or under the key earlier builds wrote for
// its name; storing writes its key and drops the earlier one. The empty name is the unnamed
// company. Neither saves.
AlterId read_company_watermark(const Config& cfg, std::string_view company_name,
                               WatermarkReading reading);
void store_company_watermark(Config& cfg, std::string_view company_name, const AlterId& value);

// The resend hold. The portal's record holds the highest ALTERID it received, also from the
// batches that followed a failed one; seeding from it after an incomplete upload would skip
// the vouchers the portal never stored. A company whose last voucher phase ended with upload
// errors (or a stop between batches) keeps a hold, the start value of that phase (delivered
// completely before it began): its next sync starts from the larger of the stored watermark
// and the hold, and is not seeded until a voucher phase completes. None of these save.
// Nothing when the company has no hold; an unreadable hold reads as 0.
std::optional<AlterId> read_resend_hold(const Config& cfg, std::string_view company_name);
void set_resend_hold(Config& cfg, std::string_view company_name, const AlterId& start);
void clear_resend_hold(Config& cfg, std::string_view company_name);

}  // namespace orvane
