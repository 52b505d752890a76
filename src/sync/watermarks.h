#pragma once
// Reading, seeding and storing voucher watermarks. A watermark is an AlterId; 0 means the
// company has not been delivered yet and its next sync is a full export.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/configuration/config.h"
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

// The stored watermark under `key` in section [agent]: absent or blank reads as 0. A value that
// is not a whole number, or is beyond any AlterID Tally can hold, reads as 0 (lenient) or fails.
AlterId read_stored_watermark(const Config& cfg, std::string_view key, WatermarkReading reading);

// The portal's `last_voucher_alterid`: absent, null, false, 0 or "" read as 0; a number as its
// whole part; a text holding a whole decimal number as that number; anything else as 0, and so
// does a value beyond any AlterID Tally can hold.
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
// Removes the hold's option.
void clear_resend_hold(Config& cfg, std::string_view company_name);

// What config.ini holds for one company's voucher phase, read for the portal company it is
// synced to now. A watermark belongs to the portal company it was earned for: a company deleted
// on the portal and added again under the same name (a new company_id) holds none of the
// vouchers, whatever config.ini says of the old one.
struct StoredVoucherState {
  AlterId watermark;
  std::optional<AlterId> hold;
  // The portal's highest ALTERID when this agent last replaced the company's history there (a
  // full export's first batch, an empty history). The portal never lowers its highest ALTERID,
  // so a value at or below this one is no evidence of vouchers it holds.
  std::optional<AlterId> replaced_portal;
  // The company_id the state was stored for when that is another one; the fields above are
  // then empty.
  std::optional<std::string> earned_for;
  // The company_id is recorded for the name: the state is known to be this portal company's.
  // Without it (config.ini written before the company_id was recorded) it may be a deleted one's.
  bool bound = false;
  // The state was recorded for this company_id under another name (the company was renamed):
  // the name part of that name's keys. The fields above are read from there.
  std::optional<std::string> moved_from;
};
StoredVoucherState read_voucher_state(const Config& cfg, std::string_view company_name,
                                      std::string_view company_id, WatermarkReading reading);

// Makes config.ini's state for the name that of `company_id`: what was stored for another
// company_id (watermark, hold, replaced-history mark) goes, and the company_id is recorded. An
// empty company_id records nothing. Does not save.
void bind_voucher_state(Config& cfg, std::string_view company_name, std::string_view company_id);

// Moves the state that read_voucher_state found under another name (`stored.moved_from`) to this
// name, bound to `company_id`; the other name keeps only its watermark. Does not save.
void move_voucher_state(Config& cfg, std::string_view company_name, std::string_view company_id,
                        const StoredVoucherState& stored);

// Binds the name to `company_id` with nothing delivered: watermark 0 and the hold of a full
// export, so that a run that ends before the whole history is delivered leaves it to the next
// one, never to seeding. Does not save.
void restart_voucher_state(Config& cfg, std::string_view company_name, std::string_view company_id);

// Another active portal company whose voucher state config.ini keeps under the same keys (its
// name differs only in letter case, or not at all).
struct KeySharer {
  std::string company_id;
  std::string name;
};
// The companies of `active` that share the keys of `name` with another company_id than
// `company_id`.
template <class Companies, class RecordOf>
std::vector<KeySharer> key_sharers(std::string_view name, std::string_view company_id,
                                   const Companies& active, RecordOf record_of);
bool shares_voucher_keys(std::string_view name, std::string_view other_name);

// The seeding rule, in one place for both run modes. A state earned for another company_id
// gives way to a full export, never to seeding. A company whose last voucher phase was
// incomplete starts from its hold (the larger of it and the watermark) and is not seeded. Else
// the portal's highest ALTERID is taken when it is above the watermark, unless it is no evidence
// (at or below `replaced_portal`). Otherwise the watermark.
struct VoucherStart {
  AlterId value;
  bool seeded = false;  // the value is the portal's
};
VoucherStart voucher_start(const StoredVoucherState& stored, const AlterId& portal);

template <class Companies, class RecordOf>
std::vector<KeySharer> key_sharers(std::string_view name, std::string_view company_id,
                                   const Companies& active, RecordOf record_of) {
  std::vector<KeySharer> sharers;
  for (const auto& company : active) {
    const auto& record = record_of(company);
    if (record.company_id != company_id && shares_voucher_keys(name, record.name))
      sharers.push_back({record.company_id, record.name});
  }
  return sharers;
}

// Records that this agent replaces the company's history on the portal now, while the portal's
// highest ALTERID is `portal_highest` (the larger of it and an earlier mark is kept; 0 records
// nothing). Does not save.
void note_history_replaced(Config& cfg, std::string_view company_name,
                           const AlterId& portal_highest);
// Drops the mark once the watermark has reached it: seeding then needs a portal value above the
// watermark anyway. Does not save.
void drop_replaced_mark_below(Config& cfg, std::string_view company_name, const AlterId& watermark);

}  // namespace orvane
