#pragma once
// The configuration object: config.ini parsed over the built-in DEFAULTS.
// Ordered sections of ordered options; section names compared exactly, option names folded
// to lower case (full Unicode); values literal text.
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  // Replaces in place or appends; throws std::out_of_range when the section is missing.
  void set(std::string_view section, std::string_view option, std::string_view value);

  const std::vector<ConfigSection>& sections() const { return sections_; }

 private:
  std::vector<ConfigSection> sections_;
};

// The twelve built-in keys of section "agent", in order.
const std::vector<std::pair<std::string, std::string>>& config_defaults();

// Option names are folded to lower case with full Unicode case folding of letters.
std::string fold_option_name(std::string_view name);

// Reads INI text on top of `base` (sections and options of the text replace or extend it).
// Throws ConfigError for text that is not UTF-8, an option before the first header, a line
// without delimiter, and a section or option given twice in the text.
Config parse_ini(std::string_view text, Config base = {});

// Writes the object in the agent's format with the given line ending.
std::string write_ini(const Config& cfg, std::string_view eol);
// The platform's line ending ("\r\n" on Windows, "\n" elsewhere).
std::string_view platform_eol();

// DEFAULTS, then the INI text, then the clean-up of the six keys: what load_cfg makes of a
// file's content. Throws ConfigError like parse_ini.
Config config_from_text(std::string_view text);

// DEFAULTS, then config.ini when it exists and can be opened, then the clean-up of the six keys.
// Throws ConfigError (the message names the line and the fault) for an invalid file.
Config load_cfg(const std::filesystem::path& config_file);

// Atomic replace: a temporary file in the same folder, flushed, then renamed over config.ini.
// The file is readable and writable by its owner only. Throws std::runtime_error on failure.
void save_cfg(const Config& cfg, const std::filesystem::path& config_file);

// Loads afresh and tells whether config.ini holds usable credentials.
bool is_configured(const std::filesystem::path& config_file);

// The process's shared configuration object behind the configuration lock. Every read,
// change, save and replacement of the object goes through the lock.
class SharedConfig {
 public:
  explicit SharedConfig(Config cfg = {}) : cfg_(std::move(cfg)) {}

  // Runs fn(Config&) under the lock and returns its result; use it to group operations.
  template <class Fn>
  auto with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return fn(cfg_);
  }
  template <class Fn>
  auto with(Fn&& fn) const {
    std::lock_guard lock(mutex_);
    return fn(static_cast<const Config&>(cfg_));
  }

  Config copy() const;
  void replace(Config cfg);
  // Saves while holding the lock, so that no change slips in between.
  void save(const std::filesystem::path& config_file) const;

  // Value of section [agent], trimmed, or the fallback when absent.
  std::string agent_value(std::string_view option, std::string_view fallback = "") const;

 private:
  mutable std::recursive_mutex mutex_;
  Config cfg_;
};

}  // namespace orvane
