/*
 * Turns messages into lines with local time and level, and appends them to one log file. Writing
 * is best effort: until open has succeeded, and when something throws, the line is dropped without
 * a report. The mutex guards the file handle and keeps lines from different threads whole.
 */
#include "app/activity_log.h"

#include "app/config.h"
#include "app/platform_files.h"
#include "app/platform_time.h"

namespace orvane {
namespace {

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "DEBUG";
    case LogLevel::info:
      return "INFO";
    case LogLevel::warning:
      return "WARNING";
    case LogLevel::error:
      return "ERROR";
  }
  return "INFO";
}

// Pads with zeros on the left and does not shorten: 7 at width 2 gives "07", 12345 at width 4
// stays.
void append_digits(std::string& out, long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

LogLevel level_for_tag(std::string_view tag) {
  if (tag == "warn") return LogLevel::warning;
  if (tag == "error") return LogLevel::error;
  if (tag == "dim") return LogLevel::debug;
  return LogLevel::info;
}

std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level,
                            std::string_view msg) {
  using namespace std::chrono;
  // Rounds down, so the rest is not negative even before the epoch: -0.25 s gives second -1 and
  // 750 ms.
  const auto seconds = floor<std::chrono::seconds>(when);
  const auto millis = duration_cast<milliseconds>(when - seconds).count();
  const std::tm t = local_calendar_time(system_clock::to_time_t(seconds));
  std::string line;
  line.reserve(msg.size() + 40);
  append_digits(line, t.tm_year + 1900L, 4);
  line += '-';
  append_digits(line, t.tm_mon + 1L, 2);
  line += '-';
  append_digits(line, t.tm_mday, 2);
  line += ' ';
  append_digits(line, t.tm_hour, 2);
  line += ':';
  append_digits(line, t.tm_min, 2);
  line += ':';
  append_digits(line, t.tm_sec, 2);
  line += ',';
  append_digits(line, static_cast<long>(millis), 3);
  line += " [";
  line += level_name(level);
  line += "] ";
  line += msg;
  line += platform_eol();
  return line;
}

ActivityLog::ActivityLog(const std::filesystem::path& file) {
  open(file);
}

ActivityLog::~ActivityLog() {
  if (file_) std::fclose(file_);
}

void ActivityLog::open(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  // The first file opened stays in use; after a failed attempt a later call can try again.
  if (!file_) file_ = open_for_append(file);
}

bool ActivityLog::is_open() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

void ActivityLog::write(LogLevel level, std::string_view msg) {
  // Skipped before formatting, so lines tagged "dim" cost little.
  if (level < LogLevel::info) return;
  try {
    const std::string line = format_log_line(std::chrono::system_clock::now(), level, msg);
    std::lock_guard lock(mutex_);
    if (!file_) return;
    std::fwrite(line.data(), 1, line.size(), file_);
    // Hands each line to the system at once, so it outlasts a crash of the process.
    std::fflush(file_);
  } catch (...) {
    // A line that cannot be written is lost; the caller goes on.
  }
}

ActivityLog& setup_logging(const std::filesystem::path& log_file) {
  // Created on the first call; later calls return the same logger.
  static ActivityLog logger;  // "OrvaneGUI", the process's one logger
  logger.open(log_file);
  return logger;
}

}  // namespace orvane
