// The configuration object shared by the threads of one process, saved into a config.ini that
// other processes write too.
#include "app/configuration/shared_config.h"

#include <unordered_map>

#include "app/configuration/config.h"
#include "app/configuration/ini_writer.h"
#include "app/paths.h"
#include "app/platform/platform_files.h"
#include "app/text_utils.h"

namespace orvane {
namespace {

using OptionMap = std::unordered_map<std::string_view, std::string_view>;

OptionMap options_of(const Config& cfg, std::string_view section) {
  OptionMap map;
  for (const ConfigSection& s : cfg.sections())
    if (s.name == section)
      for (const auto& [name, value] : s.options) map.emplace(name, value);
  return map;
}

// Applies to `target` what `changed` holds differently from `base`: options set or altered,
// options removed, sections added.
void apply_changes(const Config& base, const Config& changed, Config& target) {
  for (const ConfigSection& section : changed.sections()) {
    if (!target.has_section(section.name)) target.add_section(section.name);
    const OptionMap before = options_of(base, section.name);
    for (const auto& [name, value] : section.options) {
      auto it = before.find(name);
      if (it == before.end() || it->second != value) target.set(section.name, name, value);
    }
  }
  for (const ConfigSection& section : base.sections()) {
    const OptionMap now = options_of(changed, section.name);
    for (const auto& [name, value] : section.options)
      if (!now.contains(name)) target.remove(section.name, name);
  }
}

}  // namespace

void SharedConfig::reread_keeping_changes() {
  const std::optional<std::string> text = read_config_text(file_);
  // Nothing to merge with: a write puts the whole object there, so nothing it holds is lost.
  if (!text) return;
  Config fresh;
  // A file as this object last read or wrote it needs no parse: with hundreds of companies each
  // save would otherwise parse a config.ini that grows with their watermarks.
  if (base_text_ && *text == *base_text_) {
    fresh = base_;
  } else {
    try {
      fresh = config_from_text(*text);
    } catch (const ConfigError& e) {
      throw ConfigError(e.line(), e.fault(), file_);
    }
  }
  Config merged = fresh;
  apply_changes(base_, cfg_, merged);
  cfg_ = std::move(merged);
  base_ = std::move(fresh);
  base_text_ = *text;
}

void SharedConfig::write_back() {
  if (base_.sections() == cfg_.sections()) return;
  const std::string text = write_ini(cfg_, platform_eol());
  replace_file_atomically(file_, text);
  // What a later load of the file gives, clean-up included.
  cfg_ = config_from_text(text);
  base_ = cfg_;
  base_text_ = text;
}

void SharedConfig::save() {
  std::lock_guard lock(mutex_);
  const FileLock file_lock = lock_config_file(file_);
  reread_keeping_changes();
  write_back();
}

std::string SharedConfig::agent_value(std::string_view option, std::string_view fallback) const {
  std::lock_guard lock(mutex_);
  return std::string(trim(cfg_.get("agent", option, fallback)));
}

void remove_stale_save_files(const std::filesystem::path& config_file) {
  // Every save holds the lock while its temporary file exists: any found under it is stale.
  const FileLock lock = lock_config_file(config_file);
  const std::string prefix = path_text(config_file.filename()) + ".tmp-";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(config_file.parent_path(), ec)) {
    if (path_text(entry.path().filename()).starts_with(prefix))
      std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace orvane
