/*
 * Keeps the configuration as ordered sections and options, and builds it from the built-in
 * defaults, the file's text and a clean-up of some values. Lookups go through one helper that
 * folds the option name and falls back to the "DEFAULT" section, while changes touch only the
 * named section. Loading treats a file it cannot open like an empty one, but lets a fault in the
 * text through as an error. SharedConfig wraps the same object in a lock for use by several
 * threads.
 */
#include "app/config.h"

#include <utf8proc.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/paths.h"
#include "app/platform_files.h"
#include "app/text_utils.h"

namespace orvane {
namespace {

constexpr std::string_view kDefaultSection = "DEFAULT";

std::string line_prefix(std::size_t line) {
  return line == 0 ? std::string() : "line " + std::to_string(line) + ": ";
}

const ConfigSection* find_section(const std::vector<ConfigSection>& sections,
                                  std::string_view name) {
  auto it = std::find_if(sections.begin(), sections.end(),
                         [&](const ConfigSection& s) { return s.name == name; });
  return it == sections.end() ? nullptr : &*it;
}

// Expects a name that is already folded, since it compares bytes; a caller passing "API_Key" would
// miss "api_key".
const std::string* find_option(const ConfigSection& section, std::string_view folded) {
  for (const auto& [name, value] : section.options)
    if (name == folded) return &value;
  return nullptr;
}

// The section's own value, else the one from "DEFAULT"; nullptr when neither has it.
const std::string* lookup(const std::vector<ConfigSection>& sections, std::string_view section,
                          std::string_view option) {
  const ConfigSection* own = find_section(sections, section);
  // A missing section ends the search, even if "DEFAULT" has the option. The pointer returned
  // leads into the sections, so it must not be kept across a change to them.
  if (!own) return nullptr;
  const std::string folded = fold_option_name(option);
  if (const std::string* value = find_option(*own, folded)) return value;
  const ConfigSection* defaults = find_section(sections, kDefaultSection);
  return defaults ? find_option(*defaults, folded) : nullptr;
}

// Gives nullopt for a missing path, a folder or a file that does not open. Binary mode keeps the
// line endings as they are stored.
std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

// Loading also cuts a comment glued to the value, which the INI format alone would keep.
std::string clean_value(std::string_view value) {
  // Cuts at the first ';' or '#', wherever it stands, so a cleaned value can hold neither. Inner
  // runs of white space then shrink to one space: "a   b ; note" becomes "a b".
  value = value.substr(0, value.find(';'));
  value = value.substr(0, value.find('#'));
  value = trim(value);
  std::string out;
  out.reserve(value.size());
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

void clean_up_agent_values(Config& cfg) {
  // master_key and master_secret are not in this list, so a '#' or ';' in them survives this step.
  static constexpr std::string_view kCleanedKeys[] = {"tally_host", "server_url", "user_id",
                                                      "api_key",    "secret_key", "interval_min"};
  // Needs section "agent" to exist, or set throws; config_from_text starts from defaults_config,
  // which adds it.
  for (std::string_view key : kCleanedKeys)
    cfg.set("agent", key, clean_value(cfg.get("agent", key, "")));
}

Config defaults_config() {
  Config cfg;
  cfg.add_section("agent");
  for (const auto& [key, value] : config_defaults()) cfg.set("agent", key, value);
  return cfg;
}

}  // namespace

// The bare fault is stored beside the full message, so that load_cfg can build a new error with
// the file's name without repeating the line prefix.
ConfigError::ConfigError(std::size_t line, const std::string& fault)
    : std::runtime_error(line_prefix(line) + fault), line_(line), fault_(fault) {}

ConfigError::ConfigError(std::size_t line, const std::string& fault,
                         const std::filesystem::path& file)
    : std::runtime_error(path_text(file.filename()) + (line == 0 ? ": " : " " + line_prefix(line)) +
                         fault + " (" + path_text(file) + ")"),
      line_(line),
      fault_(fault) {}

bool Config::has_section(std::string_view section) const {
  return find_section(sections_, section) != nullptr;
}

void Config::add_section(std::string_view section) {
  if (has_section(section))
    throw std::logic_error("section [" + std::string(section) + "] already exists");
  sections_.push_back(ConfigSection{std::string(section), {}});
}

bool Config::has_option(std::string_view section, std::string_view option) const {
  return lookup(sections_, section, option) != nullptr;
}

std::string Config::get(std::string_view section, std::string_view option) const {
  if (!has_section(section)) throw std::out_of_range("no section [" + std::string(section) + "]");
  const std::string* value = lookup(sections_, section, option);
  if (!value)
    throw std::out_of_range("no option \"" + fold_option_name(option) + "\" in section [" +
                            std::string(section) + "]");
  return *value;
}

// The fallback stands in for a missing option or section, not for an empty value: an option set to
// "" returns "".
std::string Config::get(std::string_view section, std::string_view option,
                        std::string_view fallback) const {
  const std::string* value = lookup(sections_, section, option);
  return value ? *value : std::string(fallback);
}

// Looks at the section's own options only. Setting one that was inherited from "DEFAULT" adds it
// to this section and leaves the shared value alone.
void Config::set(std::string_view section, std::string_view option, std::string_view value) {
  auto it = std::find_if(sections_.begin(), sections_.end(),
                         [&](const ConfigSection& s) { return s.name == section; });
  if (it == sections_.end()) throw std::out_of_range("no section [" + std::string(section) + "]");
  std::string folded = fold_option_name(option);
  for (auto& [name, old_value] : it->options) {
    if (name == folded) {
      old_value = value;
      return;
    }
  }
  it->options.emplace_back(std::move(folded), std::string(value));
}

// The order here is the order in which the options enter section "agent". The table is built once
// and lives until the process ends, so the reference can be kept.
const std::vector<std::pair<std::string, std::string>>& config_defaults() {
  static const std::vector<std::pair<std::string, std::string>> defaults = {
      {"master_key", ""},
      {"master_secret", ""},
      {"user_id", ""},
      {"api_key", ""},
      {"secret_key", ""},
      {"server_url", "http://127.0.0.1/orvane/api/ingest.php"},
      {"tally_host", "http://127.0.0.1:9000"},
      {"interval_min", "5"},
      {"compress", "true"},
      {"encrypt", "true"},
      {"last_voucher_alterid", ""},
      {"voucher_batch_size", "500"},
  };
  return defaults;
}

std::string fold_option_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
  utf8proc_ssize_t pos = 0;
  const auto size = static_cast<utf8proc_ssize_t>(name.size());
  while (pos < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t len = utf8proc_iterate(bytes + pos, size - pos, &cp);
    // Moving on by one byte lets the loop pass malformed input and pick up the next valid
    // character.
    if (len <= 0) {  // not UTF-8: keep the byte as it is
      out += name[static_cast<std::size_t>(pos)];
      ++pos;
      continue;
    }
    // Lower-casing maps one code point to one code point, and UTF-8 needs at most four bytes for
    // it, though the length may differ from the original's.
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

Config load_cfg(const std::filesystem::path& config_file) {
  const std::optional<std::string> text = read_whole_file(config_file);
  try {
    // No readable file counts as empty text, so the result is then the defaults alone.
    return config_from_text(text.value_or(""));
  } catch (const ConfigError& e) {
    throw ConfigError(e.line(), e.fault(), config_file);
  }
}

void save_cfg(const Config& cfg, const std::filesystem::path& config_file) {
  replace_file_atomically(config_file, write_ini(cfg, platform_eol()));
}

// Accepts either of two pairs, master_key with master_secret or user_id with api_key, each
// together with server_url. The address has a default, so it is only missing when the file blanks
// it. A ConfigError from loading passes on to the caller.
bool is_configured(const std::filesystem::path& config_file) {
  const Config cfg = load_cfg(config_file);
  if (!cfg.has_section("agent")) return false;
  const auto filled = [&](std::string_view key) {
    return !trim(cfg.get("agent", key, "")).empty();
  };
  if (filled("master_key") && filled("master_secret") && filled("server_url")) return true;
  return filled("user_id") && filled("api_key") && filled("server_url");
}

// The caller gets a snapshot of its own; later changes to the shared object do not reach it.
Config SharedConfig::copy() const {
  std::lock_guard lock(mutex_);
  return cfg_;
}

// The new object is taken by value, so any copying is done before the lock is held and only the
// move happens under it.
void SharedConfig::replace(Config cfg) {
  std::lock_guard lock(mutex_);
  cfg_ = std::move(cfg);
}

void SharedConfig::save(const std::filesystem::path& config_file) const {
  std::lock_guard lock(mutex_);
  save_cfg(cfg_, config_file);
}

std::string SharedConfig::agent_value(std::string_view option, std::string_view fallback) const {
  std::lock_guard lock(mutex_);
  return std::string(trim(cfg_.get("agent", option, fallback)));
}

}  // namespace orvane
