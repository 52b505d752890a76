// The user's scheduled task as the Task Scheduler describes it: its name, its last result, and
// (on Windows) the Task Scheduler asked about a task made as the installer makes it.
#include "app/scheduled_task.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/platform/platform_scheduled_task.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

TEST(ScheduledTask, NameIsTheInstallersForTheUser) {
  EXPECT_EQ(sync_task_name("asha", "PC1"), "Orvane Agent sync (asha@PC1)");
}

TEST(ScheduledTask, LastResultIsWrittenAsTheTaskSchedulersToolsWriteIt) {
  const std::pair<long, const char*> cases[] = {
      {0, "0"}, {1, "1"}, {267011, "267011"}, {-2147024891L, "0x80070005"}};
  for (const auto& [result, text] : cases) EXPECT_EQ(task_result_text(result), text) << result;
}

#ifdef _WIN32

constexpr const char* kTaskName = "Orvane Agent test task (scheduled_task_test)";

// A task like the installer's, registered through schtasks from an XML definition.
// Task Scheduler's files are UTF-16, as the installer writes them.
std::string utf16_with_bom(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) bytes += {c, '\0'};
  return bytes;
}

void make_task(const std::filesystem::path& folder, const char* enabled) {
  const std::filesystem::path xml = folder / "task.xml";
  test::write_file(
      xml, utf16_with_bom(
               std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                           "<Task version=\"1.2\" "
                           "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
                           "<Settings><Enabled>") +
               enabled +
               "</Enabled></Settings>\r\n"
               "<Actions><Exec><Command>C:\\windows\\system32\\cmd.exe</Command>"
               "<Arguments>/c exit 0</Arguments></Exec></Actions>\r\n</Task>\r\n"));
  const std::string command = std::string("schtasks /Create /F /TN \"") + kTaskName + "\" /XML \"" +
                              xml.string() + "\" >NUL 2>NUL";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void remove_task() {
  std::system((std::string("schtasks /Delete /F /TN \"") + kTaskName + "\" >NUL 2>NUL").c_str());
}

TEST(ScheduledTask, TheTaskSchedulerTellsPresenceAndWhetherEnabled) {
  remove_task();
  const std::optional<ScheduledTaskState> missing = query_scheduled_task(kTaskName);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->fault, "");
  EXPECT_FALSE(missing->found);

  test::TempDir dir;
  for (const bool enabled : {true, false}) {
    make_task(dir.path(), enabled ? "true" : "false");
    const std::optional<ScheduledTaskState> task = query_scheduled_task(kTaskName);
    remove_task();
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(task->fault, "");
    EXPECT_TRUE(task->found);
    EXPECT_EQ(task->enabled, enabled);
  }
}

#else

TEST(ScheduledTask, NothingIsAskedWhereThereIsNoTaskScheduler) {
  EXPECT_FALSE(query_scheduled_task("any").has_value());
  EXPECT_FALSE(query_sync_task().has_value());
  EXPECT_FALSE(starts_with_windows().has_value());
}

#endif

}  // namespace
}  // namespace orvane
