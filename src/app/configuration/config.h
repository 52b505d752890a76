#pragma once
// The configuration object: config.ini parsed over the built-in DEFAULTS.
// Ordered sections of ordered options; section names compared exactly, option names folded
// to lower case (full Unicode); values literal text.
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/platform/platform_file_lock.h"

namespace orvane {

// A config.ini that cannot be read as INI text. line() is 1-based, 0 when not tied to a line.
// what() reads "line 3: <fault>"; the form with a file reads
// "config.ini line 3: <fault> (/full/path/config.ini)".
class ConfigError : public std::runtime_error {
 public:
  ConfigError(std::size_t line, const std::string& fault);
  ConfigError(std::size_t line, const std::string& fault, const std::filesystem::path& file);
  std::size_t line() const { return line_; }
  const std::string& fault() const { return fault_; }

 private:
  std::size_t line_;
  std::string fault_;
};

struct ConfigSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> options;  // name (lower case) -> value
  bool operator==(const ConfigSection&) const = default;
};

class Config {
 public:
  bool has_section(std::string_view section) const;
  // Appends an empty section; throws std::logic_error when it exists.
  void add_section(std::string_view section);
  // Whether the option exists in the section or in "DEFAULT"; false when the section is missing.
  bool has_option(std::string_view section, std::string_view option) const;
  // Throws std::out_of_range when the section or option is missing.
  std::string get(std::string_view section, std::string_view option) const;
  std::string get(std::string_view section, std::string_view option,
                  std::string_view fallback) const;
  // The value as get() finds it, or nullptr.
  const std::string* get_if(std::string_view section, std::string_view option) const;
  // Replaces in place or appends; throws std::out_of_range when the section is missing.
  void set(std::string_view section, std::string_view option, std::string_view value);
  // Removes the section's own option; nothing when it is not there.
  void remove(std::string_view section, std::string_view option);

  const std::vector<ConfigSection>& sections() const { return sections_; }

 private:
  using OptionIndex = std::unordered_map<std::string, std::size_t>;  // folded name -> position
  std::size_t section_position(std::string_view section) const;      // npos when missing
  const std::string* own_value(std::size_t section, const std::string& folded) const;

  std::vector<ConfigSection> sections_;
  std::vector<OptionIndex> index_;  // one per section, so that loading stays linear
};

// The twelve built-in keys of section "agent", in order.
const std::vector<std::pair<std::string, std::string>>& config_defaults();

// Option names are folded to lower case with full Unicode case folding of letters.
std::string fold_option_name(std::string_view name);

// DEFAULTS, then the INI text, then the clean-up of the six keys: what load_cfg makes of a
// file's content. Throws ConfigError like parse_ini.
Config config_from_text(std::string_view text);

// config.ini's text; nothing when there is no such file. Throws ConfigError when something is
// there that cannot be read (a folder, a file without read permission).
std::optional<std::string> read_config_text(const std::filesystem::path& config_file);

// DEFAULTS, then config.ini when it exists, then the clean-up of the six keys. Throws
// ConfigError (the message names the line and the fault) for an invalid or unreadable file.
Config load_cfg(const std::filesystem::path& config_file);

// Atomic replace: a temporary file in the same folder, flushed, then renamed over config.ini.
// The file is readable and writable by its owner only. Throws std::runtime_error on failure.
void save_cfg(const Config& cfg, const std::filesystem::path& config_file);

// How long anything waits for config.ini's lock. A save holds it for milliseconds; a holder that
// keeps it this long has hung, and waiting on would hang this process too (at start, every later
// scheduled run with it).
inline constexpr std::chrono::seconds CONFIG_LOCK_WAIT{30};

// config.ini's lock ("config.ini.lock" beside it), waited for at most CONFIG_LOCK_WAIT. Throws
// LockWaitTimedOut naming the lock past that, std::system_error when it cannot be taken at all.
FileLock lock_config_file(const std::filesystem::path& config_file);

// Loads afresh and tells whether config.ini holds usable credentials.
bool is_configured(const std::filesystem::path& config_file);

}  // namespace orvane
