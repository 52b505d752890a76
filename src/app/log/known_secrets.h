#pragma once
// The credentials this process has come to know: config.ini's registry identity and upload keys,
// and the upload keys of every company the portal's registry hands out. A reply, an error text or
// a URL may quote any of them in any shape (a PHP dump, an SQL error, a form echoed back), so the
// log and every text the desktop shows get "***" in place of each known value, in the forms a
// reply quotes it in, whatever stands around it.
//
// The values are facts of the whole process: config.ini is reloaded, the settings dialog saves
// new keys, each connect brings the registry's. Any thread may add or mask at any time.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::string_view MASKED_VALUE = "***";

// Values shorter than this are not remembered: three characters or fewer occur in ordinary text
// (numbers, words, dates) so often that masking them would garble line after line, and a
// credential that short protects nothing worth hiding.
inline constexpr std::size_t MIN_MASKED_SECRET_LENGTH = 4;

// Whether config.ini's option holds a credential: master_key, master_secret, api_key,
// secret_key (user_id names the account and is no secret). The name as folded by Config.
bool is_secret_option(std::string_view folded_option);

// Remembers a credential's value for the rest of the process; blanks around it are not part of
// it. Values shorter than MIN_MASKED_SECRET_LENGTH are left out.
void remember_secret(std::string_view value);

// The text with every remembered value replaced by MASKED_VALUE: as it is, percent-encoded (as
// the agent's form encoder writes it, "+" or "%20" for a blank, upper- or lower-case digits) and
// JSON-escaped (as JSON writers escape it, "\/" and "\uXXXX" for non-ASCII included, also twice,
// as a JSON reply quoted inside another JSON text has it).
// Also the forms an HTML page or an XML reply writes, its characters as references ("&amp;",
// "&lt;", "&quot;", "&#38;", "&#x26;").
std::string mask_known_secrets(std::string_view text);

// A masking of its own that a caller adds to the remembered values (credential members of a
// reply, say); it must mask a text cut anywhere as it would the whole.
using TextMask = std::function<std::string(std::string_view)>;

// The first `chars` characters of the text as the log and the screen may quote it: every
// remembered value, and whatever `also_mask` masks, is masked before the cut, so that a value the
// cut crosses is masked whole, never shown minus its last characters. Only as much of the text is
// masked as the cut needs.
std::string masked_prefix(std::string_view text, std::size_t chars, const TextMask& also_mask = {});
// masked_prefix followed by "… (N more characters)" when the masked text goes on.
std::string masked_excerpt(std::string_view text, std::size_t chars,
                           const TextMask& also_mask = {});

}  // namespace orvane
