#pragma once
// The report of `--check`: one result per link of the chain a sync needs, each with its mark,
// what was found and, where something is wrong, the next step in plain words.
#include <string>
#include <vector>

namespace orvane {

enum class CheckMark { ok, warn, fail };

struct CheckResult {
  CheckMark mark = CheckMark::ok;
  std::string subject;    // what was checked, naming what it used ("Tally at http://…")
  std::string found;      // what was found
  std::string next_step;  // for WARN and FAIL: what the user can do about it
};

class CheckReport {
 public:
  void ok(std::string subject, std::string found);
  void warn(std::string subject, std::string found, std::string next_step);
  void fail(std::string subject, std::string found, std::string next_step);
  // A failure that also means the agent has no usable configuration.
  void fail_not_configured(std::string subject, std::string found, std::string next_step);

  const std::vector<CheckResult>& results() const { return results_; }
  bool has_failure() const;
  bool not_configured() const { return not_configured_; }

  // 0 when a sync could run now, 3 when the agent is not configured, 1 for any other failure.
  int exit_status() const;
  // One line per result: "OK   subject: found", WARN and FAIL followed by "     → next step".
  std::string text() const;
  // The activity log's line: "Check ran: 5 OK, 1 WARN, 0 FAIL — a sync could run now".
  std::string outcome_line() const;

 private:
  std::vector<CheckResult> results_;
  bool not_configured_ = false;
};

const char* mark_text(CheckMark mark);

}  // namespace orvane
