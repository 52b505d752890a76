// The scheduled task's line of the check, from what the system answered about the task.
#include <gtest/gtest.h>

#include "sync/agent_check.h"

namespace orvane {
namespace {

// One answer about the task, with the mark and part of the text expected for it. The task's values
// are, in order: found or not, enabled if known, the last result as text, and the error when the
// system could not be asked.
struct TaskLineCase {
  const char* name;
  ScheduledTaskState task;
  CheckMark mark;
  const char* found;
};

// A nonzero last result is not always a warning: "1" is, while "267011" is reported as not run yet
// and stays ok.
TEST(SyncTaskReport, MissingDisabledOrFailingTaskIsAWarningWithTheWayBack) {
  const TaskLineCase cases[] = {
      {"missing", {false, std::nullopt, "", ""}, CheckMark::warn, "not found"},
      {"disabled", {true, false, "0", ""}, CheckMark::warn, "disabled (last result 0)"},
      {"last run failed", {true, true, "1", ""}, CheckMark::warn, "last run ended with 1"},
      {"never run yet",
       {true, true, "267011", ""},
       CheckMark::ok,
       "present and enabled (not run yet)"},
      {"clean", {true, true, "0", ""}, CheckMark::ok, "present and enabled (last result 0)"},
      {"Task Scheduler not answering",
       {false, std::nullopt, "", "Connecting failed (0x80070005)"},
       CheckMark::warn,
       "could not be asked: Connecting failed (0x80070005)"},
  };
  for (const TaskLineCase& c : cases) {
    CheckReport report;
    report_sync_task(c.task, report);
    // front() needs a line to exist, so a wrong count ends the test here.
    ASSERT_EQ(report.results().size(), 1u) << c.name;
    const CheckResult& line = report.results().front();
    EXPECT_EQ(line.mark, c.mark) << c.name;
    EXPECT_NE(line.found.find(c.found), std::string::npos) << c.name << ": " << line.found;
    if (c.mark != CheckMark::ok) {
      EXPECT_FALSE(line.next_step.empty()) << c.name;
    }
    EXPECT_EQ(report.exit_status(), 0) << c.name;  // a sync can still be started by hand
  }
}

}  // namespace
}  // namespace orvane
