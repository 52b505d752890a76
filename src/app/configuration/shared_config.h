#pragma once
// config.ini shared by the threads of this process and with the other run mode's process.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/configuration/config.h"
#include "app/platform/platform_file_lock.h"

namespace orvane {

// The process's shared configuration object behind the configuration lock. Every read,
// change, save and replacement of the object goes through the lock.
//
// config.ini is shared with other processes (the desktop and a scheduled run), so the object
// remembers what the file held when it was read: a save takes config.ini's file lock, reads the
// file afresh and writes back only the options this object changed since then, and `update`
// lets a decision (watermark, resend hold) read the file's current values under that lock.
class SharedConfig {
 public:
  // `cfg` as read from `file`, the config.ini that update and save read and write.
  explicit SharedConfig(Config cfg = {}, std::filesystem::path file = {})
      : file_(std::move(file)), cfg_(cfg), base_(std::move(cfg)) {}
  // config.ini as load_cfg reads it (see there for its errors).
  static SharedConfig load(const std::filesystem::path& file) {
    return SharedConfig(load_cfg(file), file);
  }

  const std::filesystem::path& file() const { return file_; }

  // Runs fn(Config&) under the lock and returns its result; use it to group operations. Changes
  // stay in this object until the next save.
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

  // Under config.ini's file lock: reads the file afresh (this object's unsaved changes kept on
  // top), runs fn(Config&), and when fn changed anything writes the file with this object's
  // changes. Returns fn's result. Throws ConfigError for a file that cannot be read as INI text,
  // LockWaitTimedOut or std::system_error when it cannot be locked, std::system_error when it
  // cannot be written; the file is then left as it was.
  template <class Fn>
  auto update(Fn&& fn) {
    std::lock_guard lock(mutex_);
    const FileLock file_lock = lock_config_file(file_);
    reread_keeping_changes();
    const std::vector<ConfigSection> before = cfg_.sections();
    if constexpr (std::is_void_v<decltype(fn(cfg_))>) {
      fn(cfg_);
      if (cfg_.sections() != before) write_back();
    } else {
      auto result = fn(cfg_);
      if (cfg_.sections() != before) write_back();
      return result;
    }
  }

  // Writes this object's unsaved changes into config.ini, under its lock and on top of what the
  // file holds now (see update).
  void save();

  // Value of section [agent], trimmed, or the fallback when absent.
  std::string agent_value(std::string_view option, std::string_view fallback = "") const;

 private:
  void reread_keeping_changes();
  // Writes the object when it differs from what the file held.
  void write_back();

  const std::filesystem::path file_;
  mutable std::recursive_mutex mutex_;
  Config cfg_;
  Config base_;                           // config.ini as last read or written by this object
  std::optional<std::string> base_text_;  // the text base_ was read from, once known
};

// Removes the temporary files that saves interrupted by a kill left beside config.ini (they may
// hold credentials). Takes config.ini's lock, so no save in progress loses its file.
void remove_stale_save_files(const std::filesystem::path& config_file);

}  // namespace orvane
