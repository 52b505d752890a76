#pragma once
// The activity log: one plain-text file, appended to, one line per event:
// "YYYY-MM-DD HH:MM:SS,mmm [LEVEL] message" in local time. The file is readable and writable by
// its owner only, like config.ini: its lines quote replies and the names of the user's companies.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/log/log_rotation.h"
#include "app/platform/platform_file_lock.h"

namespace orvane {

enum class LogLevel { debug, info, warning, error };

// The level that a desktop log tag is written at: "ok"/"info"/unknown -> INFO, "warn" ->
// WARNING, "error" -> ERROR, "dim" -> DEBUG (never written).
LogLevel level_for_tag(std::string_view tag);

// A log sink in the desktop form: the tag decides the level as above. The sync engine and the
// server check write through one, so the caller picks where the lines go.
using TaggedLog = std::function<void(std::string_view msg, std::string_view tag)>;

// How long a line waits for the log's lock ("<log>.lock"). Lines hold it for a millisecond; a
// holder that keeps it this long has hung, and every line of this process would hang behind it.
inline constexpr std::chrono::seconds LOG_LOCK_WAIT{30};

class ActivityLog {
 public:
  ActivityLog() = default;  // writes nowhere
  // Opens the file for appending, creating it if missing. When that fails (no permission, a
  // folder, a pipe or a device in its place) the log says so on standard error in an ERROR line,
  // and its lines go there instead. `lock_wait`: see LOG_LOCK_WAIT.
  explicit ActivityLog(const std::filesystem::path& file, LogRotation rotation = {},
                       std::chrono::milliseconds lock_wait = LOG_LOCK_WAIT);
  ~ActivityLog();
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  // Opens the file when the log has none yet; a log that already writes to a file keeps it.
  void open(const std::filesystem::path& file);
  bool is_open() const;
  // Whether the file could not be opened: a run that cannot keep its record does not end as
  // synced.
  bool unwritable() const;
  // From now on every line written also goes, as the same text and at the same moment, to the
  // terminal on standard output: a person who started a headless run by hand sees it work.
  void echo_to_terminal();
  bool echoes_to_terminal() const;
  void info(std::string_view msg) { write(LogLevel::info, msg); }
  void warning(std::string_view msg) { write(LogLevel::warning, msg); }
  void error(std::string_view msg) { write(LogLevel::error, msg); }
  // Lines below INFO are dropped; the rest are written whole under one lock and flushed, every
  // credential the process knows masked (app/known_secrets.h). A
  // desktop agent and a scheduled run write the same file: each line is appended under the lock
  // on "<log>.lock", to the file that holds that name right then, and past the size limit the
  // file is rotated first. So no line is lost or lands in a file rotated away, and the files,
  // oldest first, hold the lines in the order they were written.
  //
  // When the lock stays held past the wait, this process writes one ERROR line naming it and
  // from then on appends without the lock (as where no lock file can be made: no rotation).
  void write(LogLevel level, std::string_view msg);
  // Whether the log gave up waiting for its lock; a headless run then does not end as synced.
  bool gave_up_waiting_for_lock() const;
  // Desktop form: the tag decides the level; never fails.
  void log_append(std::string_view msg, std::string_view tag = "info") {
    write(level_for_tag(tag), msg);
  }

 private:
  void append_line(const std::string& line);
  std::optional<FileLock> lock_unless_given_up();
  void follow_rotation_by_others();
  void rotate();

  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  LogRotation rotation_;
  std::chrono::milliseconds lock_wait_ = LOG_LOCK_WAIT;
  bool lock_given_up_ = false;
  bool echo_ = false;
  bool unwritable_ = false;
};

// One line of the file: "2024-03-05 07:08:09,123 [INFO] message" plus the platform's line
// ending; local time, the milliseconds cut, not rounded. Company names and reply excerpts reach
// messages as they came, so every control character of the message is written as an escape:
// one record stays one line, and no escape sequence reaches a terminal that shows the file.
// "\n", "\r" and "\t" by name, other C0 controls, DEL and bytes that are not UTF-8 as "\xNN",
// C1 controls, the line and paragraph separators U+2028, U+2029 and the invisible characters
// that reorder or hide text (U+061C, U+200B-U+200F, U+202A-U+202E, U+2060-U+2064,
// U+2066-U+2069, U+FEFF) as "\uNNNN". Backslashes stay as they are (Windows paths).
std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level,
                            std::string_view msg);

// The program's one logger "OrvaneGUI". The first call opens the file; later calls return the
// same logger and open nothing while it already has its file.
ActivityLog& setup_logging(const std::filesystem::path& log_file);

}  // namespace orvane
