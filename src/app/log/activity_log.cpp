#include "app/log/activity_log.h"

#include <cerrno>
#include <optional>
#include <system_error>

#include "app/configuration/config.h"
#include "app/log/known_secrets.h"
#include "app/log/url_masking.h"
#include "app/paths.h"
#include "app/platform/platform_console.h"
#include "app/platform/platform_file_lock.h"
#include "app/platform/platform_files.h"
#include "app/platform/platform_time.h"
#include "app/text_utils.h"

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

void append_digits(std::string& out, long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

constexpr char kHexDigits[] = "0123456789abcdef";

void append_byte_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\x";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
  }
}

// The code point of one valid UTF-8 sequence.
char32_t code_point_of(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  char32_t cp = sequence.size() == 1 ? lead : lead & (0xFF >> (sequence.size() + 1));
  for (std::size_t k = 1; k < sequence.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  return cp;
}

// Characters written as "\uNNNN": C1 controls, the line and paragraph separators, and the
// invisible ones that reorder or hide text on a terminal or in a viewer (zero-width spaces and
// joiners, direction marks, embeddings, overrides and isolates, the Arabic letter mark, the
// byte-order mark), so that no name or reply can make a line read otherwise than it is.
bool is_escaped_code_point(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
         cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

void append_escaped_message(std::string& out, std::string_view msg) {
  std::size_t i = 0;
  while (i < msg.size()) {
    const auto c = static_cast<unsigned char>(msg[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += msg[i++];
      continue;
    }
    const std::size_t length = c < 0x20 || c == 0x7F ? 0 : utf8_sequence_length(msg, i);
    if (length == 0) {
      append_byte_escape(out, c);
      ++i;
      continue;
    }
    const std::string_view sequence = msg.substr(i, length);
    if (const char32_t code_point = code_point_of(sequence); is_escaped_code_point(code_point)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(code_point >> shift) & 0xF];
    } else {
      out += sequence;
    }
    i += length;
  }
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
  append_escaped_message(line, msg);
  line += platform_eol();
  return line;
}

ActivityLog::ActivityLog(const std::filesystem::path& file, LogRotation rotation,
                         std::chrono::milliseconds lock_wait)
    : rotation_(rotation), lock_wait_(lock_wait) {
  open(file);
}

ActivityLog::~ActivityLog() {
  if (file_) std::fclose(file_);
}

namespace {

// Why the log's file could not be opened, in the user's words.
std::string why_unwritable(const std::filesystem::path& file, int error) {
  std::error_code ec;
  const auto type = std::filesystem::symlink_status(file, ec).type();
  if (!ec && type != std::filesystem::file_type::regular &&
      type != std::filesystem::file_type::not_found)
    return "it is not a regular file (a folder, a link, a pipe or a device in its place)";
  return error ? std::error_code(error, std::generic_category()).message()
               : "it cannot be opened for writing";
}

void write_to_standard_error(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void ActivityLog::open(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  if (file_) return;
  errno = 0;
  file_ = open_for_append(file);
  unwritable_ = file_ == nullptr;
  if (file_) {
    path_ = file;
    return;
  }
  write_to_standard_error(format_log_line(std::chrono::system_clock::now(), LogLevel::error,
                                          "Activity log " + path_text(file) +
                                              " cannot be written (" + why_unwritable(file, errno) +
                                              "): its lines go to the standard error stream"));
}

bool ActivityLog::is_open() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

bool ActivityLog::unwritable() const {
  std::lock_guard lock(mutex_);
  return unwritable_;
}

void ActivityLog::echo_to_terminal() {
  std::lock_guard lock(mutex_);
  echo_ = true;
}

bool ActivityLog::echoes_to_terminal() const {
  std::lock_guard lock(mutex_);
  return echo_;
}

void ActivityLog::write(LogLevel level, std::string_view msg) {
  if (level < LogLevel::info) return;
  try {
    // Replies and error texts quote credentials in any form, and URLs carry them in their user
    // information and query: none reaches the file or terminal.
    const std::string line = format_log_line(std::chrono::system_clock::now(), level,
                                             with_url_credentials_masked(mask_known_secrets(msg)));
    std::lock_guard lock(mutex_);
    if (file_) append_line(line);
    // Under the same lock: the terminal shows the lines in the file's order.
    if (echo_)
      write_to_terminal(line);
    else if (unwritable_)
      write_to_standard_error(line);
  } catch (...) {
    // A line that cannot be written is lost; the caller goes on.
  }
}

bool ActivityLog::gave_up_waiting_for_lock() const {
  std::lock_guard lock(mutex_);
  return lock_given_up_;
}

// Without the lock file (a read-only data folder), or once its holder kept it past the wait, the
// line is still appended, only no rotation happens: a line is worth more than the bound.
std::optional<FileLock> ActivityLog::lock_unless_given_up() {
  if (lock_given_up_) return std::nullopt;
  const std::filesystem::path lock_file = lock_file_for(path_);
  try {
    return FileLock::acquire_within(lock_file, lock_wait_);
  } catch (const LockWaitTimedOut& e) {
    lock_given_up_ = true;
    const std::string said = format_log_line(
        std::chrono::system_clock::now(), LogLevel::error,
        std::string("Activity log: ") + e.what() +
            "; lines are appended without it, and the log is not rotated, until the agent "
            "starts again");
    std::fwrite(said.data(), 1, said.size(), file_);
    if (echo_) write_to_terminal(said);
  } catch (const std::system_error&) {
  }
  return std::nullopt;
}

void ActivityLog::append_line(const std::string& line) {
  const std::optional<FileLock> shared = lock_unless_given_up();
  if (shared) {
    follow_rotation_by_others();
    const std::uint64_t size = open_file_size(file_);
    if (size > 0 && size + line.size() > rotation_.max_bytes) rotate();
  }
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

// Another process rotated the log since this one last wrote: this one's file is now
// orvane_agent.log.1 (or older), and the next line belongs in the new file.
void ActivityLog::follow_rotation_by_others() {
  if (is_open_as(file_, path_)) return;
  if (std::FILE* current = open_for_append(path_)) {
    std::fclose(file_);
    file_ = current;
  }
}

void ActivityLog::rotate() {
  if (!shift_rotated_logs(path_, rotation_.keep)) return;
  // Should the new file not open, the lines go on into the one just renamed: none is lost.
  if (std::FILE* fresh = open_for_append(path_)) {
    std::fclose(file_);
    file_ = fresh;
  }
}

ActivityLog& setup_logging(const std::filesystem::path& log_file) {
  static ActivityLog logger;  // "OrvaneGUI", the process's one logger
  logger.open(log_file);
  return logger;
}

}  // namespace orvane
