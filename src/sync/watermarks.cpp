/*
 * Works out where a company's next voucher export starts and maintains the config.ini options that
 * the answer rests on. Reading gathers a company's watermark, hold, replaced-history mark and
 * recorded company_id into one StoredVoucherState, and voucher_start weighs that against the
 * portal's number after read_portal_watermark has reduced it to a usable AlterId. The writing
 * functions change only the Config they are given, in section "agent", so the caller has to save.
 * Bind a name to its company_id before storing its values, because binding to a different id
 * erases what was stored.
 */
#include "sync/watermarks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/text_utils.h"
#include "sync/watermark_key.h"

namespace orvane {

std::optional<AlterId> parse_signed_whole_number(std::string_view text) {
  const auto number = split_whole_number(text);
  if (!number) return std::nullopt;
  if (number->negative) return AlterId{};
  return AlterId::from_digits(number->digits);
}

AlterId read_stored_watermark(const Config& cfg, std::string_view key, WatermarkReading reading) {
  if (!cfg.has_option("agent", key)) return AlterId{};
  const std::string value = cfg.get("agent", key);
  if (trim(value).empty()) return AlterId{};
  const auto number = parse_signed_whole_number(value);
  // Text that is no number and a number out of range share the path below: strict throws and names
  // the key, lenient falls back to 0 and so to a full export.
  if (number && !number->beyond_tally()) return *number;
  if (reading == WatermarkReading::strict)
    throw WatermarkError("stored voucher watermark " + std::string(key) + " = \"" +
                         std::string(trim(value)) + "\" is " +
                         (number ? "beyond any AlterID Tally can hold" : "not a whole number"));
  return AlterId{};
}

namespace {

// The whole part of a non-negative double, as exact decimal digits.
AlterId whole_part(double value) {
  // Written as a negated comparison so that NaN, for which every ordering comparison is false,
  // also gives 0 along with fractions and negative values.
  if (!(value >= 1.0)) return AlterId{};
  // The largest double has 309 digits before the point, so 400 characters hold any finite value
  // and its terminator.
  char digits[400];
  // "%.0f" rounds, so the fraction has to go first: 41.7 gives 41, where printing it directly
  // would give 42, one above what the portal reported.
  std::snprintf(digits, sizeof digits, "%.0f", std::trunc(value));
  return AlterId::from_digits(digits).value_or(AlterId{});
}

}  // namespace

namespace {

AlterId read_portal_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_unsigned:
      return AlterId(value.get<unsigned long long>());
    case nlohmann::json::value_t::number_integer: {
      const long long n = value.get<long long>();
      // The sign is tested before the cast, since a negative value cast to unsigned would turn
      // into a huge AlterId.
      return n > 0 ? AlterId(static_cast<unsigned long long>(n)) : AlterId{};
    }
    case nlohmann::json::value_t::number_float:
      return whole_part(value.get<double>());
    case nlohmann::json::value_t::string:
      return parse_signed_whole_number(value.get_ref<const std::string&>()).value_or(AlterId{});
    default:
      return AlterId{};
  }
}

}  // namespace

AlterId read_portal_watermark(const nlohmann::json& value) {
  AlterId id = read_portal_value(value);
  // An impossible value becomes 0 rather than an error, and voucher_start never seeds from 0
  // because it is not above any watermark.
  return id.beyond_tally() ? AlterId{} : id;
}

namespace {

// The company's option under its key, else under the key earlier builds wrote for its name.
std::optional<std::string> company_option(const Config& cfg, const std::string& key,
                                          const std::optional<std::string>& earlier) {
  // Presence decides, not content: a blank value under the current key still hides the earlier
  // key.
  if (const std::string* value = cfg.get_if("agent", key)) return *value;
  if (earlier)
    if (const std::string* value = cfg.get_if("agent", *earlier)) return *value;
  return std::nullopt;
}

// A whole number under `key`; nothing when the option is absent, blank or not a number.
std::optional<AlterId> optional_alter_id(const Config& cfg, const std::string& key) {
  const std::string* value = cfg.get_if("agent", key);
  if (!value || trim(*value).empty()) return std::nullopt;
  return parse_signed_whole_number(*value);
}

void set_company_option(Config& cfg, const std::string& key,
                        const std::optional<std::string>& earlier, std::string_view value) {
  if (!cfg.has_section("agent")) cfg.add_section("agent");
  cfg.set("agent", key, value);
  // For "A#1" the current key ends in "__A#1" and the earlier one in "__%A%231". If the earlier
  // one stayed, its stale value would be read again as soon as the current key was removed.
  if (earlier) cfg.remove("agent", *earlier);
}

}  // namespace

AlterId read_company_watermark(const Config& cfg, std::string_view company_name,
                               WatermarkReading reading) {
  const std::string key = watermark_key(company_name);
  if (cfg.has_option("agent", key)) return read_stored_watermark(cfg, key, reading);
  if (auto earlier = earlier_watermark_key(company_name))
    return read_stored_watermark(cfg, *earlier, reading);
  return AlterId{};
}

void store_company_watermark(Config& cfg, std::string_view company_name, const AlterId& value) {
  set_company_option(cfg, watermark_key(company_name), earlier_watermark_key(company_name),
                     value.str());
}

std::optional<AlterId> read_resend_hold(const Config& cfg, std::string_view company_name) {
  const auto value =
      company_option(cfg, resend_hold_key(company_name), earlier_resend_hold_key(company_name));
  if (!value || trim(*value).empty()) return std::nullopt;
  // An unreadable hold still counts as a hold: with 0 the start is the watermark itself, and
  // seeding stays blocked. Only an absent or blank option means no hold.
  return parse_signed_whole_number(*value).value_or(AlterId{});
}

void set_resend_hold(Config& cfg, std::string_view company_name, const AlterId& start) {
  set_company_option(cfg, resend_hold_key(company_name), earlier_resend_hold_key(company_name),
                     start.str());
}

void clear_resend_hold(Config& cfg, std::string_view company_name) {
  cfg.remove("agent", resend_hold_key(company_name));
  // Both spellings must go, or read_resend_hold would fall back to the earlier one and the hold
  // would come back.
  if (const auto earlier = earlier_resend_hold_key(company_name)) cfg.remove("agent", *earlier);
}

namespace {

// The name part of a company's keys ("__acme traders"), as the store folds it.
std::string name_part(std::string_view company_name) {
  return fold_option_name(company_state_key("", company_name));
}

// The name part of another name's keys that records `company_id`, if any.
std::optional<std::string> name_part_bound_to(const Config& cfg, std::string_view company_id,
                                              std::string_view own_part) {
  // The "__" in the prefix leaves out the unnamed company's option, which has no name part.
  const std::string prefix = std::string(WATERMARK_COMPANY_KEY_BASE) + "__";
  for (const ConfigSection& section : cfg.sections()) {
    if (section.name != "agent") continue;
    for (const auto& [option, value] : section.options) {
      if (!option.starts_with(prefix) || trim(value) != company_id) continue;
      // Cutting at the length of the base keeps the "__", so "voucher_company_id__acme" gives
      // "__acme", ready to append to any other base.
      std::string part = option.substr(WATERMARK_COMPANY_KEY_BASE.size());
      // The first match under a different name wins; the company's own part is skipped because it
      // is no rename.
      if (part != own_part) return part;
    }
  }
  return std::nullopt;
}

StoredVoucherState state_under_part(const Config& cfg, const std::string& part,
                                    WatermarkReading reading) {
  StoredVoucherState state;
  // The part is already folded and escaped, so it is appended as it stands; passing it through
  // company_state_key would add a second "__" and could escape it again.
  state.watermark = read_stored_watermark(cfg, std::string(WATERMARK_KEY_BASE) + part, reading);
  const std::string* hold = cfg.get_if("agent", std::string(RESEND_HOLD_KEY_BASE) + part);
  if (hold && !trim(*hold).empty())
    state.hold = parse_signed_whole_number(*hold).value_or(AlterId{});
  state.replaced_portal = optional_alter_id(cfg, std::string(REPLACED_PORTAL_KEY_BASE) + part);
  state.moved_from = part;
  return state;
}

}  // namespace

StoredVoucherState read_voucher_state(const Config& cfg, std::string_view company_name,
                                      std::string_view company_id, WatermarkReading reading) {
  StoredVoucherState state;
  const std::string* bound =
      cfg.get_if("agent", company_state_key(WATERMARK_COMPANY_KEY_BASE, company_name));
  const bool has_binding = bound && !trim(*bound).empty();
  // With an empty company_id there is nothing to compare, so the stored state is accepted as it
  // is. On a mismatch the function returns before reading the watermark, so an unreadable value
  // left by the other company cannot throw in strict mode.
  if (has_binding && !company_id.empty() && trim(*bound) != company_id) {
    state.earned_for = std::string(trim(*bound));
    return state;
  }
  state.bound = has_binding;
  state.watermark = read_company_watermark(cfg, company_name, reading);
  state.hold = read_resend_hold(cfg, company_name);
  state.replaced_portal =
      optional_alter_id(cfg, company_state_key(REPLACED_PORTAL_KEY_BASE, company_name));
  // A name without any state of its own may be a renamed company's new one. Only such names
  // look through the other names' keys, so a run over thousands of bound companies does not.
  const bool no_state_of_its_own = !has_binding && state.watermark.is_zero() && !state.hold;
  if (no_state_of_its_own && !company_name.empty() && !company_id.empty()) {
    if (const auto part = name_part_bound_to(cfg, company_id, name_part(company_name))) {
      // Replaces the whole state, including any replaced-history mark read under the current name,
      // so that values of two names are never mixed.
      state = state_under_part(cfg, *part, reading);
      state.bound = true;
    }
  }
  return state;
}

void bind_voucher_state(Config& cfg, std::string_view company_name, std::string_view company_id) {
  if (company_id.empty()) return;
  const std::string key = company_state_key(WATERMARK_COMPANY_KEY_BASE, company_name);
  const std::string* bound = cfg.get_if("agent", key);
  if (bound && trim(*bound) == company_id) return;
  // Only a different recorded id clears the state. With no id or a blank one, the existing
  // watermark and hold are kept and become this company's.
  if (bound && !trim(*bound).empty()) {
    cfg.remove("agent", watermark_key(company_name));
    if (const auto earlier = earlier_watermark_key(company_name)) cfg.remove("agent", *earlier);
    clear_resend_hold(cfg, company_name);
    cfg.remove("agent", company_state_key(REPLACED_PORTAL_KEY_BASE, company_name));
  }
  if (!cfg.has_section("agent")) cfg.add_section("agent");
  cfg.set("agent", key, company_id);
}

void move_voucher_state(Config& cfg, std::string_view company_name, std::string_view company_id,
                        const StoredVoucherState& stored) {
  if (!stored.moved_from) return;
  const std::string& from = *stored.moved_from;
  // The old name gives up its company_id, so a later search by id no longer finds it.
  cfg.remove("agent", std::string(WATERMARK_COMPANY_KEY_BASE) + from);
  cfg.remove("agent", std::string(RESEND_HOLD_KEY_BASE) + from);
  cfg.remove("agent", std::string(REPLACED_PORTAL_KEY_BASE) + from);
  bind_voucher_state(cfg, company_name, company_id);
  store_company_watermark(cfg, company_name, stored.watermark);
  // An absent hold or mark is removed here as well, so nothing left under the new name survives
  // the move.
  if (stored.hold)
    set_resend_hold(cfg, company_name, *stored.hold);
  else
    clear_resend_hold(cfg, company_name);
  const std::string mark = company_state_key(REPLACED_PORTAL_KEY_BASE, company_name);
  if (stored.replaced_portal)
    cfg.set("agent", mark, stored.replaced_portal->str());
  else
    cfg.remove("agent", mark);
}

void restart_voucher_state(Config& cfg, std::string_view company_name,
                           std::string_view company_id) {
  // Binding comes first: if the name was recorded for another id, binding afterwards would delete
  // the zero watermark and hold written below.
  bind_voucher_state(cfg, company_name, company_id);
  store_company_watermark(cfg, company_name, AlterId{});
  set_resend_hold(cfg, company_name, AlterId{});
}

bool shares_voucher_keys(std::string_view name, std::string_view other_name) {
  return fold_option_name(watermark_key(name)) == fold_option_name(watermark_key(other_name));
}

// The order of the checks is the rule. With watermark 500, hold 300 and portal 900 the start is
// 500, unseeded; without the hold it is 900, seeded. With watermark 0 and both mark and portal at
// 900 the start stays 0, while portal 901 seeds 901. A portal value equal to the watermark is not
// seeded, so callers have nothing to store.
VoucherStart voucher_start(const StoredVoucherState& stored, const AlterId& portal) {
  if (stored.earned_for) return {AlterId{}, false};
  if (stored.hold) return {std::max(stored.watermark, *stored.hold), false};
  const bool evidence = !stored.replaced_portal || portal > *stored.replaced_portal;
  if (portal > stored.watermark && evidence) return {portal, true};
  return {stored.watermark, false};
}

void note_history_replaced(Config& cfg, std::string_view company_name,
                           const AlterId& portal_highest) {
  const std::string key = company_state_key(REPLACED_PORTAL_KEY_BASE, company_name);
  const std::optional<AlterId> earlier = optional_alter_id(cfg, key);
  // The mark only rises: with 900 stored, 700 is ignored and 950 replaces it. An unreadable mark
  // counts as none and is overwritten.
  if (portal_highest.is_zero() || (earlier && *earlier >= portal_highest)) return;
  if (!cfg.has_section("agent")) cfg.add_section("agent");
  cfg.set("agent", key, portal_highest.str());
}

void drop_replaced_mark_below(Config& cfg, std::string_view company_name,
                              const AlterId& watermark) {
  const std::string key = company_state_key(REPLACED_PORTAL_KEY_BASE, company_name);
  const std::optional<AlterId> mark = optional_alter_id(cfg, key);
  // A mark equal to the watermark goes too, since any portal value above the watermark is then
  // above the mark. The presence check is needed because an empty `mark` means either no option or
  // an unreadable one, and the unreadable one is removed.
  if (cfg.has_option("agent", key) && (!mark || *mark <= watermark)) cfg.remove("agent", key);
}

}  // namespace orvane
