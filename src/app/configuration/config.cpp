/*
 * Keeps the sections and options of config.ini in order in memory, and loads, saves and checks the
 * file. Loading goes from read_config_text to config_from_text, which parses the text over the
 * built-in values and then cleans some [agent] values; load_cfg adds the file's path to parse
 * errors. The order lives in sections_, while index_ holds, at the same section number, the
 * position of each folded option name, so a change to one must be matched in the other.
 */
#include "app/configuration/config.h"

#include <utf8proc.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "app/configuration/agent_defaults.h"
#include "app/configuration/ini_reader.h"
#include "app/configuration/ini_writer.h"
#include "app/log/known_secrets.h"
#include "app/paths.h"
#include "app/platform/platform_files.h"
#include "app/text_utils.h"

namespace orvane {
namespace {

// Compared exactly like other section names, so a [default] section in lower case gives no
// fallback values.
constexpr std::string_view kDefaultSection = "DEFAULT";

std::string line_prefix(std::size_t line) {
  return line == 0 ? std::string() : "line " + std::to_string(line) + ": ";
}

// Loading also cuts a comment glued to the value, which the INI format alone would keep.
std::string clean_value(std::string_view value) {
  // Cutting at ";" and then at "#" keeps what precedes whichever comes first: "30#a;b" becomes
  // "30#a", then "30". Without a mark find returns npos and substr keeps the whole value.
  value = value.substr(0, value.find(';'));
  value = value.substr(0, value.find('#'));
  value = trim(value);
  std::string out;
  out.reserve(value.size());
  // A run of white space is only noted here and written as one blank before the next visible
  // character, so "a   b" becomes "a b".
  bool in_space = false;
  for (char c : value) {
    if (is_space(c)) {
      in_space = true;
      continue;
    }
    if (in_space) out += ' ';
    in_space = false;
    out += c;
  }
  return out;
}

// Needs section "agent", or set throws; config_from_text ensures it by parsing over
// defaults_config. The master keys are not in this list and keep their text as parsed.
void clean_up_agent_values(Config& cfg) {
  static constexpr std::string_view kCleanedKeys[] = {"tally_host", "server_url", "user_id",
                                                      "api_key",    "secret_key", "interval_min"};
  for (std::string_view key : kCleanedKeys)
    cfg.set("agent", key, clean_value(cfg.get("agent", key, "")));
}

// Options enter in the order of config_defaults, and a later set replaces in place, so a file's
// own order does not move these keys.
Config defaults_config() {
  Config cfg;
  cfg.add_section("agent");
  for (const auto& [key, value] : config_defaults()) cfg.set("agent", key, value);
  return cfg;
}

}  // namespace

// The base class gets the prefixed message while fault_ stays bare, so load_cfg can build a new
// error with the path without repeating the line number.
ConfigError::ConfigError(std::size_t line, const std::string& fault)
    : std::runtime_error(line_prefix(line) + fault), line_(line), fault_(fault) {}

ConfigError::ConfigError(std::size_t line, const std::string& fault,
                         const std::filesystem::path& file)
    : std::runtime_error(path_text(file.filename()) + (line == 0 ? ": " : " " + line_prefix(line)) +
                         fault + " (" + path_text(file) + ")"),
      line_(line),
      fault_(fault) {}

std::size_t Config::section_position(std::string_view section) const {
  for (std::size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].name == section) return i;
  return std::string_view::npos;
}

// Expects a name already folded by fold_option_name. The pointer leads into sections_, so do not
// keep it across add_section, set or remove.
const std::string* Config::own_value(std::size_t section, const std::string& folded) const {
  const OptionIndex& index = index_[section];
  auto it = index.find(folded);
  return it == index.end() ? nullptr : &sections_[section].options[it->second].second;
}

bool Config::has_section(std::string_view section) const {
  return section_position(section) != std::string_view::npos;
}

void Config::add_section(std::string_view section) {
  if (has_section(section))
    throw std::logic_error("section [" + std::string(section) + "] already exists");
  // Both vectors grow together: section i of sections_ is indexed by index_[i].
  sections_.push_back(ConfigSection{std::string(section), {}});
  index_.emplace_back();
}

bool Config::has_option(std::string_view section, std::string_view option) const {
  return get_if(section, option) != nullptr;
}

// The section's own value, else the one from "DEFAULT"; nullptr when neither has it.
const std::string* Config::get_if(std::string_view section, std::string_view option) const {
  const std::size_t own = section_position(section);
  // A missing section yields nullptr even when "DEFAULT" holds the option.
  if (own == std::string_view::npos) return nullptr;
  const std::string folded = fold_option_name(option);
  // An empty own value still counts as found and hides the one in "DEFAULT".
  if (const std::string* value = own_value(own, folded)) return value;
  const std::size_t defaults = section_position(kDefaultSection);
  return defaults == std::string_view::npos ? nullptr : own_value(defaults, folded);
}

std::string Config::get(std::string_view section, std::string_view option) const {
  if (!has_section(section)) throw std::out_of_range("no section [" + std::string(section) + "]");
  const std::string* value = get_if(section, option);
  if (!value)
    throw std::out_of_range("no option \"" + fold_option_name(option) + "\" in section [" +
                            std::string(section) + "]");
  return *value;
}

std::string Config::get(std::string_view section, std::string_view option,
                        std::string_view fallback) const {
  // The fallback stands in for an absent option or section, not for an empty value.
  const std::string* value = get_if(section, option);
  return value ? *value : std::string(fallback);
}

void Config::set(std::string_view section, std::string_view option, std::string_view value) {
  const std::size_t position = section_position(section);
  if (position == std::string_view::npos)
    throw std::out_of_range("no section [" + std::string(section) + "]");
  auto& options = sections_[position].options;
  std::string folded = fold_option_name(option);
  // Every credential passes here, whether read from config.ini or set by the settings dialog or
  // the setup window: from now on the log and the screen mask it.
  if (is_secret_option(folded)) remember_secret(value);
  // options.size() is the position a new option takes once appended: with 12 options it is 12. For
  // a known name try_emplace leaves the stored position alone, and the value is replaced there.
  auto [it, added] = index_[position].try_emplace(folded, options.size());
  if (added)
    options.emplace_back(std::move(folded), std::string(value));
  else
    options[it->second].second = value;
}

void Config::remove(std::string_view section, std::string_view option) {
  const std::size_t position = section_position(section);
  if (position == std::string_view::npos) return;
  OptionIndex& index = index_[position];
  auto it = index.find(fold_option_name(option));
  if (it == index.end()) return;
  auto& options = sections_[position].options;
  options.erase(options.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Erasing shifts each later option down by one (position 3 becomes 2 when 2 goes), so the
  // positions are rebuilt from scratch.
  index.clear();
  for (std::size_t i = 0; i < options.size(); ++i) index.emplace(options[i].first, i);
}

const std::vector<std::pair<std::string, std::string>>& config_defaults() {
  static const std::vector<std::pair<std::string, std::string>> defaults = {
      {"master_key", ""},
      {"master_secret", ""},
      {"user_id", ""},
      {"api_key", ""},
      {"secret_key", ""},
      {"server_url", "http://127.0.0.1/orvane/api/ingest.php"},
      {"tally_host", std::string(DEFAULT_TALLY_HOST)},
      {"interval_min", std::to_string(DEFAULT_SYNC_INTERVAL_MINUTES)},
      {"compress", "true"},
      {"encrypt", "true"},
      {"last_voucher_alterid", ""},
      {"voucher_batch_size", std::to_string(DEFAULT_VOUCHER_BATCH_SIZE)},
  };
  return defaults;
}

std::string fold_option_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  // Most names are ASCII: folded without the Unicode tables, which config.ini's hundreds of
  // watermark keys would otherwise go through at every read of the file.
  if (std::all_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // "A" is 65 and "a" is 97, hence the 32; other characters pass unchanged.
    for (const char c : name) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return out;
  }
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
  utf8proc_ssize_t pos = 0;
  const auto size = static_cast<utf8proc_ssize_t>(name.size());
  while (pos < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t len = utf8proc_iterate(bytes + pos, size - pos, &cp);
    if (len <= 0) {  // not UTF-8: keep the byte as it is
      out += name[static_cast<std::size_t>(pos)];
      ++pos;
      continue;
    }
    // Four bytes hold the longest UTF-8 character. The lower-case form may differ in length from
    // the source, so n bytes are written but len bytes are skipped.
    utf8proc_uint8_t encoded[4];
    utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_tolower(cp), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
    pos += len;
  }
  return out;
}

Config config_from_text(std::string_view text) {
  Config cfg = parse_ini(text, defaults_config());
  clean_up_agent_values(cfg);
  return cfg;
}

std::optional<std::string> read_config_text(const std::filesystem::path& config_file) {
  std::error_code ec;
  const auto status = std::filesystem::status(config_file, ec);
  // Tested before ec, because a missing file can set ec as well and is no error here.
  if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  std::string fault;
  if (ec)
    fault = ec.message();
  else if (status.type() != std::filesystem::file_type::regular)
    fault = "it is not a file";
  if (!fault.empty()) throw ConfigError(0, "cannot be read: " + fault, config_file);
  try {
    // The file can still vanish or refuse to open after the status check, so a system error here
    // becomes a ConfigError too.
    return read_file_shared(config_file);
  } catch (const std::system_error& e) {
    throw ConfigError(0, "cannot be read: " + e.code().message(), config_file);
  }
}

Config load_cfg(const std::filesystem::path& config_file) {
  const std::optional<std::string> text = read_config_text(config_file);
  try {
    // A missing file reads as empty text, which leaves the built-in values. The read stays outside
    // the try because its errors already name the file.
    return config_from_text(text.value_or(""));
  } catch (const ConfigError& e) {
    throw ConfigError(e.line(), e.fault(), config_file);
  }
}

FileLock lock_config_file(const std::filesystem::path& config_file) {
  return *FileLock::acquire_within(lock_file_for(config_file), CONFIG_LOCK_WAIT);
}

void save_cfg(const Config& cfg, const std::filesystem::path& config_file) {
  // Held until the function returns, so the replacement ends under the lock. The whole object is
  // written without rereading the file; SharedConfig::save is the one that merges.
  const FileLock lock = lock_config_file(config_file);
  replace_file_atomically(config_file, write_ini(cfg, platform_eol()));
}

bool is_configured(const std::filesystem::path& config_file) {
  const Config cfg = load_cfg(config_file);
  if (!cfg.has_section("agent")) return false;
  // An absent server_url counts as filled, since loading supplies its built-in value; one set to
  // nothing in the file does not.
  const auto filled = [&](std::string_view key) {
    return !trim(cfg.get("agent", key, "")).empty();
  };
  // Either identity is enough, but it must be complete: a master_key without its master_secret
  // falls through to the user_id and api_key test.
  if (filled("master_key") && filled("master_secret") && filled("server_url")) return true;
  return filled("user_id") && filled("api_key") && filled("server_url");
}

}  // namespace orvane
