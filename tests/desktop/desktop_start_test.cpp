// Starts of the real program beside a running instance, of the same user and of another: two
// data folders (APPDATA) stand for two users of one PC.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QWidget>
#include <atomic>
#include <filesystem>
#include <future>

#include "app/exit_status.h"
#include "app/paths.h"
#include "app/platform/platform_file_lock.h"
#include "desktop/desktop_entry.h"
#include "desktop/single_instance.h"
#include "desktop/support/qt_app.h"
#include "support/file_io.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

RunResult start_agent(const TempDir& appdata, const std::vector<std::string>& args = {}) {
  return run_program(built_program("orvane-agent"), args,
                     {"APPDATA=" + appdata.path().string(), "QT_QPA_PLATFORM=offscreen"}, 90);
}

// User A's desktop agent, in this process: its window and what reached it.
class UserAInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(appdata_a / "Orvane");
    channel = InstanceChannel::claim(appdata_a / "Orvane");
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->open(), "");
    desktop::start_single_instance_listener(
        channel, {[this] { desktop::_show_and_focus(&window_a); }, [this] { ++quits_a; }});
  }
  void TearDown() override {
    if (channel) channel->close();
  }

  TempDir appdata_a, appdata_b;
  std::shared_ptr<InstanceChannel> channel;
  QWidget window_a;
  int quits_a = 0;
};

TEST_F(UserAInstance, ASecondStartOfTheUserEndsAtOnceAndBringsTheFirstForward) {
  const RunResult second = start_agent(appdata_a);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(wait_until([&] { return window_a.isVisible(); }));
  EXPECT_FALSE(std::filesystem::exists(appdata_a / "Orvane" / "config.ini"));
}

struct OtherUserCase {
  const char* name;
  const char* config;  // nullptr: not configured, the setup window shows
  std::vector<std::string> args;
};

void PrintTo(const OtherUserCase& c, std::ostream* out) {
  *out << c.name;
}

class OtherUser : public UserAInstance, public ::testing::WithParamInterface<OtherUserCase> {};

// User B's agent starts beside A's, and B's installer stops B's agent only.
TEST_P(OtherUser, StartsBesideAndQuitsWhenItsInstallerAsks) {
  const OtherUserCase& c = GetParam();
  const std::filesystem::path data_b = appdata_b / "Orvane";
  std::filesystem::create_directories(data_b);
  if (c.config) write_file(data_b / "config.ini", c.config);

  auto agent_b = std::async(std::launch::async, [&] { return start_agent(appdata_b, c.args); });
  ASSERT_TRUE(
      wait_until([&] { return std::filesystem::exists(data_b / "desktop.channel"); }, 60000))
      << "user B's agent did not start";
  const RunResult quit = start_agent(appdata_b, {"--quit"});
  EXPECT_EQ(quit.exit_code, exit_status::agent_quit) << quit.err;
  ASSERT_EQ(agent_b.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(agent_b.get().exit_code, 0);
  const std::string log_b = read_file(data_b / "orvane_agent.log");
  EXPECT_NE(log_b.find("[INFO] Quitting: asked to by orvane-agent --quit (the installer)."),
            std::string::npos)
      << log_b;

  process_events();
  EXPECT_FALSE(window_a.isVisible());
  EXPECT_EQ(quits_a, 0);
  EXPECT_EQ(InstanceChannel::claim(appdata_a / "Orvane"), nullptr);  // A's agent runs on
}

// The user's lock is held by a process that answers nothing (one that hangs, or an agent on
// another PC that shares the data folder): the start says so in the log and in a message box,
// and ends with a failure, not as if it had brought a window forward.
TEST(UnreachableInstance, AStartThatCannotReachTheLocksHolderSaysSoAndFails) {
  TempDir appdata;
  const std::filesystem::path app_dir = appdata / "Orvane";
  std::filesystem::create_directories(app_dir);
  const FileLock holder(desktop_lock_file(app_dir));  // and no channel file
  const AppPaths paths{app_dir, app_dir, app_dir / "config.ini", app_dir / "orvane_agent.log"};
  std::vector<QString> boxes;
  int status = -1;
  {
    ActivityLog log(paths.log_file);
    int argc = 1;
    char program[] = "orvane-agent";
    char* argv[] = {program, nullptr};
    desktop::DesktopOptions options;
    options.message_box = [&](const QString& title, const QString& text) {
      boxes.push_back(title + "|" + text);
    };
    status = desktop::run_desktop(argc, argv, paths, log, options);
  }
  EXPECT_EQ(status, exit_status::sync_failed);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].startsWith(
      "Orvane Agent|Orvane Agent is already running for your user, but it does not answer."))
      << boxes[0].toStdString();
  EXPECT_THAT(read_file(paths.log_file),
              ::testing::HasSubstr("[ERROR] Orvane Agent is already running for this user but "
                                   "does not answer: " +
                                   path_text(desktop_lock_file(app_dir)) + " is held"));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, OtherUser,
    ::testing::Values(OtherUserCase{"setup_window", nullptr, {}},
                      OtherUserCase{"main_window_in_the_tray",
                                    "[agent]\nmaster_key = mk\nmaster_secret = ms\n"
                                    "server_url = http://127.0.0.1:9/orvane/api/ingest.php\n"
                                    "tally_host = http://127.0.0.1:9\n",
                                    {"--tray"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::test
