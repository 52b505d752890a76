// Voucher watermarks: company names (Tally's text, any bytes) become option names of config.ini
// that survive a save and a load, so each company reads back its own watermark and only names
// that differ in letter case share one; stored values and the portal's `last_voucher_alterid`
// read as numbers without failing.
// Input: one byte that splits the rest into two company names.
// fuzz-max-len: 512
#include <string>

#include <nlohmann/json.hpp>

#include "app/configuration/config.h"
#include "app/configuration/ini_writer.h"
#include "app/text_utils.h"
#include "fuzz_check.h"
#include "sync/watermark_key.h"
#include "sync/watermarks.h"

namespace {

using orvane::AlterId;

void check_keys_survive_a_save(std::string_view first, std::string_view second) {
  const std::string first_key = orvane::watermark_key(first);
  const std::string second_key = orvane::watermark_key(second);
  FUZZ_CHECK(orvane::is_valid_utf8(first_key) && orvane::is_valid_utf8(second_key));
  const bool shared = orvane::fold_option_name(first_key) == orvane::fold_option_name(second_key);
  FUZZ_CHECK(shared == (orvane::fold_option_name(first) == orvane::fold_option_name(second)));

  orvane::Config cfg = orvane::config_from_text("");
  cfg.set("agent", first_key, "111");
  cfg.set("agent", second_key, "222");
  for (std::string_view eol : {"\n", "\r\n"}) {
    const orvane::Config again = orvane::config_from_text(orvane::write_ini(cfg, eol));
    const auto read = [&](const std::string& key) {
      return orvane::read_stored_watermark(again, key, orvane::WatermarkReading::strict);
    };
    FUZZ_CHECK(read(first_key) == AlterId(shared ? 222 : 111));
    FUZZ_CHECK(read(second_key) == AlterId(222));
  }
}

// Optionally signed digits with blanks around them; a negative number reads as 0.
std::optional<std::string> reference_number(std::string_view text) {
  text = orvane::trim(text);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const std::size_t first = text.find_first_not_of('0');
  if (negative || first == std::string_view::npos) return "0";
  return std::string(text.substr(first));
}

void check_values(std::string_view text) {
  const auto number = orvane::parse_signed_whole_number(text);
  const auto expected = reference_number(text);
  FUZZ_CHECK(number.has_value() == expected.has_value());
  if (number) FUZZ_CHECK(number->str() == *expected);

  const auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return;
  const AlterId from_portal = orvane::read_portal_watermark(parsed);
  if (parsed.is_string() && expected) FUZZ_CHECK(from_portal.str() == *expected);
  if (!parsed.is_number() && !parsed.is_string()) FUZZ_CHECK(from_portal.is_zero());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = orvane::fuzz::as_text(data, size);
  const std::size_t split = orvane::fuzz::take_byte(input) % (input.size() + 1);
  check_keys_survive_a_save(input.substr(0, split), input.substr(split));
  check_values(input);
  return 0;
}
