// config.ini text: the reader either rejects it with a ConfigError or gives an object that the
// writer turns back into text reading as the same object, both on its own and the way load_cfg
// reads it (over the defaults, then the clean-up).
// fuzz-max-len: 4096
// fuzz-dict: ini.dict
#include <algorithm>
#include <string>
#include <vector>

#include "app/configuration/config.h"
#include "app/configuration/ini_reader.h"
#include "app/configuration/ini_writer.h"
#include "app/text_utils.h"
#include "fuzz_check.h"

namespace {

using orvane::Config;
using orvane::ConfigSection;

// The object as the writer can reproduce it: an empty "DEFAULT" section is not written, and a
// non-empty one is written first.
std::vector<ConfigSection> as_written(const Config& cfg) {
  std::vector<ConfigSection> sections;
  for (const ConfigSection& section : cfg.sections()) {
    if (section.name != "DEFAULT")
      sections.push_back(section);
    else if (!section.options.empty())
      sections.insert(sections.begin(), section);
  }
  return sections;
}

bool same_sections(const std::vector<ConfigSection>& a, const std::vector<ConfigSection>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ConfigSection& x, const ConfigSection& y) {
                      return x.name == y.name && x.options == y.options;
                    });
}

void check_round_trip(const Config& cfg) {
  for (std::string_view eol : {"\n", "\r\n"}) {
    const std::string text = orvane::write_ini(cfg, eol);
    FUZZ_CHECK(orvane::is_valid_utf8(text));
    const Config again = orvane::parse_ini(text);  // a ConfigError here is a finding too
    FUZZ_CHECK(same_sections(as_written(cfg), as_written(again)));
  }
}

// The six cleaned values hold no comment, no line break and no run of white space.
void check_cleaned(const Config& cfg) {
  for (const char* key :
       {"tally_host", "server_url", "user_id", "api_key", "secret_key", "interval_min"}) {
    const std::string value = cfg.get("agent", key);
    FUZZ_CHECK(value.find_first_of(";#\n") == std::string::npos);
    FUZZ_CHECK(orvane::trim(value) == value);
    for (std::size_t i = 1; i < value.size(); ++i)
      FUZZ_CHECK(!(orvane::is_space(value[i]) && orvane::is_space(value[i - 1])));
  }
  for (const auto& [key, value] : orvane::config_defaults())
    FUZZ_CHECK(cfg.has_option("agent", key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orvane::fuzz::as_text(data, size);
  Config cfg;
  try {
    cfg = orvane::parse_ini(text);
  } catch (const orvane::ConfigError& error) {
    FUZZ_CHECK(*error.what() != '\0');
    FUZZ_CHECK(orvane::is_valid_utf8(error.what()));
    return 0;
  }
  check_round_trip(cfg);

  const Config loaded = orvane::config_from_text(text);
  check_cleaned(loaded);
  const Config reloaded = orvane::config_from_text(orvane::write_ini(loaded, "\n"));
  FUZZ_CHECK(same_sections(as_written(loaded), as_written(reloaded)));
  return 0;
}
