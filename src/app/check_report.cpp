/*
 * Collects check results in call order and turns them into a report text, a process status and one
 * log line. A separate flag remembers that the agent is not configured, and both the status and
 * the log line's verdict test it before they look for ordinary failures.
 */
#include "app/check_report.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/exit_status.h"

namespace orvane {
namespace {

// A found text may quote a reply (an excerpt of a web page): its line breaks would break the
// report's one line per check.
std::string one_line(std::string_view text) {
  std::string out;
  // Carries over from one character to the next so that a run of breaks becomes one space:
  // "a\r\n\r\nb" gives "a b".
  bool in_break = false;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      if (!in_break) out += ' ';
      in_break = true;
      continue;
    }
    in_break = false;
    out += c;
  }
  return out;
}

}  // namespace

const char* mark_text(CheckMark mark) {
  switch (mark) {
    case CheckMark::ok:
      return "OK";
    case CheckMark::warn:
      return "WARN";
    case CheckMark::fail:
      return "FAIL";
  }
  return "FAIL";
}

void CheckReport::ok(std::string subject, std::string found) {
  results_.push_back({CheckMark::ok, std::move(subject), std::move(found), ""});
}

void CheckReport::warn(std::string subject, std::string found, std::string next_step) {
  results_.push_back({CheckMark::warn, std::move(subject), std::move(found), std::move(next_step)});
}

void CheckReport::fail(std::string subject, std::string found, std::string next_step) {
  results_.push_back({CheckMark::fail, std::move(subject), std::move(found), std::move(next_step)});
}

// Nothing resets the flag, so later results cannot change the status it leads to. The entry itself
// is an ordinary FAIL.
void CheckReport::fail_not_configured(std::string subject, std::string found,
                                      std::string next_step) {
  not_configured_ = true;
  fail(std::move(subject), std::move(found), std::move(next_step));
}

bool CheckReport::has_failure() const {
  return std::any_of(results_.begin(), results_.end(),
                     [](const CheckResult& r) { return r.mark == CheckMark::fail; });
}

// Warnings do not count: a report with only OK and WARN, or an empty one, gives synced.
int CheckReport::exit_status() const {
  if (not_configured_) return exit_status::not_configured;
  return has_failure() ? exit_status::sync_failed : exit_status::synced;
}

std::string CheckReport::text() const {
  std::string out;
  for (const CheckResult& r : results_) {
    std::string mark = mark_text(r.mark);
    // Pads to five columns, "OK" with three spaces and "WARN" with one, so that subjects line up
    // with each other and with the arrow of a next step.
    mark.resize(5, ' ');
    out += mark + one_line(r.subject) + ": " + one_line(r.found) + "\n";
    if (r.mark != CheckMark::ok && !r.next_step.empty())
      out += "     → " + one_line(r.next_step) + "\n";
  }
  return out;
}

std::string CheckReport::outcome_line() const {
  // Indexed by the enumerator's value, ok 0, warn 1 and fail 2: reordering CheckMark would swap
  // the numbers, and a fourth mark would need a longer array.
  std::size_t counts[3] = {0, 0, 0};
  for (const CheckResult& r : results_) ++counts[static_cast<int>(r.mark)];
  const char* verdict = not_configured_ ? "the agent is not configured"
                        : has_failure() ? "a sync cannot run now"
                                        : "a sync could run now";
  return "Check ran: " + std::to_string(counts[0]) + " OK, " + std::to_string(counts[1]) +
         " WARN, " + std::to_string(counts[2]) + " FAIL — " + verdict;
}

}  // namespace orvane
