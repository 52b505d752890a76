#pragma once
// The option in section [agent] that holds a company's voucher watermark.
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::string_view WATERMARK_KEY_BASE = "last_voucher_alterid";
inline constexpr std::string_view RESEND_HOLD_KEY_BASE = "voucher_resend_from";
// The portal company (its company_id) that a company's watermark was earned for.
inline constexpr std::string_view WATERMARK_COMPANY_KEY_BASE = "voucher_company_id";
// The portal's highest ALTERID for a company when this agent last replaced its voucher history
// there: the portal keeps that value, so it is no evidence of vouchers stored.
inline constexpr std::string_view REPLACED_PORTAL_KEY_BASE = "voucher_portal_before_replace";

// "last_voucher_alterid" for the unnamed company; "last_voucher_alterid__{name}" for a name
// that an INI option name can carry as it is ("Sharma &amp; Sons" included); otherwise
// "last_voucher_alterid__%" followed by the name with every troublesome character (and "%")
// percent-encoded, so that the key reads back as written. The store folds option names to lower
// case, so names that differ only in letter case share one key either way.
std::string watermark_key(std::string_view company_name);

// The option that marks a company whose last voucher upload was incomplete:
// "voucher_resend_from" followed by the same name part as its watermark key.
std::string resend_hold_key(std::string_view company_name);

// Any other option of a company's voucher state: `base` followed by the same name part.
std::string company_state_key(std::string_view base, std::string_view company_name);

// Whether the name goes into the key unchanged.
bool watermark_name_is_plain(std::string_view company_name);

// Earlier builds escaped more names (every "#" and ";", blanks at the start): the key they
// wrote for a name that now has a plain key, or nothing when the key did not change.
std::optional<std::string> earlier_watermark_key(std::string_view company_name);
std::optional<std::string> earlier_resend_hold_key(std::string_view company_name);

}  // namespace orvane
