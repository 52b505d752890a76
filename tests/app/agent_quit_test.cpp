// `orvane-agent --quit`, which the installer runs before it replaces or removes the program.
#include "app/agent_quit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/exit_status.h"
#include "app/headless_guard.h"
#include "app/instance_channel.h"
#include "app/platform/platform_file_lock.h"
#include "support/file_io.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// A desktop instance of the user on a thread of this test: quits (frees the lock) when asked,
// unless it is deaf; counts the requests it got.
class DesktopStandIn {
 public:
  // The claim is made on the test's own thread, so the folder is already taken when the
  // constructor returns; the new thread just serves the requests.
  DesktopStandIn(const std::filesystem::path& app_dir, bool deaf)
      : channel_(InstanceChannel::claim(app_dir)) {
    EXPECT_NE(channel_, nullptr);
    // Without a channel no thread is started, and the destructor copes with that: it tests the
    // pointer and joinable() first.
    if (!channel_) return;
    EXPECT_EQ(channel_->open(), "");
    serving_ = std::thread([this, deaf] {
      for (;;) {
        const InstanceChannel::Next next = channel_->next_request(200);
        if (next.status == LoopbackSocket::Wait::error) return;
        if (!next.request) continue;
        ++requests_;
        if (*next.request == InstanceRequest::quit && !deaf) {
          channel_->close();
          return;
        }
      }
    });
  }
  ~DesktopStandIn() {
    if (channel_) channel_->close();
    if (serving_.joinable()) serving_.join();
  }
  int requests() const { return requests_; }

 private:
  std::unique_ptr<InstanceChannel> channel_;
  std::thread serving_;
  // Atomic because the serving thread adds to it while the test's thread reads it.
  std::atomic<int> requests_{0};
};

class AgentQuit : public ::testing::Test {
 protected:
  std::filesystem::path user_a() const { return root_ / "a"; }
  std::filesystem::path user_b() const { return root_ / "b"; }
  void SetUp() override {
    std::filesystem::create_directories(user_a());
    std::filesystem::create_directories(user_b());
  }
  // The log lives just for this call, so it is gone again before a test reads the file it wrote.
  QuitOutcome quit_a(std::chrono::milliseconds wait = 5s) {
    ActivityLog log(user_a() / "orvane_agent.log");
    return quit_running_agent(user_a(), log, wait);
  }

  test::TempDir root_;
};

TEST_F(AgentQuit, NothingRunningEndsAtOnceWithZero) {
  const QuitOutcome outcome = quit_a();
  EXPECT_EQ(outcome.status, exit_status::synced);
  EXPECT_EQ(outcome.message, "");
}

TEST_F(AgentQuit, TheUsersDesktopAgentQuitsAndAnotherUsersIsNotTouched) {
  DesktopStandIn other_user(user_b(), false);
  {
    DesktopStandIn desktop(user_a(), false);
    const QuitOutcome outcome = quit_a();
    EXPECT_EQ(outcome.status, exit_status::agent_quit) << outcome.message;
    EXPECT_EQ(desktop.requests(), 1);
  }
  EXPECT_EQ(other_user.requests(), 0);
  EXPECT_EQ(InstanceChannel::claim(user_b()), nullptr);  // still running
  const std::string log = test::read_file(user_a() / "orvane_agent.log");
  EXPECT_NE(log.find("[INFO] The Orvane Agent desktop program has quit."), std::string::npos);
}

// Two different things can hold up the quit, and they are tried one after the other: the inner
// block ends the deaf desktop, so the second call meets nothing but the headless lock.
TEST_F(AgentQuit, WhatStillRunsAfterTheWaitFailsTheQuit) {
  {
    DesktopStandIn deaf(user_a(), true);
    const QuitOutcome outcome = quit_a(600ms);
    EXPECT_EQ(outcome.status, exit_status::still_running);
    EXPECT_NE(outcome.message.find("desktop program did not quit"), std::string::npos);
    EXPECT_EQ(deaf.requests(), 1);
  }
  const FileLock headless_run(headless_guard_file(user_a()));
  const QuitOutcome outcome = quit_a(600ms);
  EXPECT_EQ(outcome.status, exit_status::still_running);
  EXPECT_NE(outcome.message.find("scheduled Orvane Agent sync (--once) was still running"),
            std::string::npos);
  const std::string log = test::read_file(user_a() / "orvane_agent.log");
  EXPECT_NE(log.find("[ERROR] A scheduled Orvane Agent sync"), std::string::npos) << log;
}

// The installer's call: the real program, with the user's APPDATA.
TEST_F(AgentQuit, TheProgramTellsTheInstallerByItsExitStatus) {
  const std::filesystem::path appdata = root_ / "appdata";
  std::filesystem::create_directories(appdata / "Orvane");
  const auto quit = [&] {
    return test::run_program(test::built_program("orvane-agent"), {"--quit"},
                             {"APPDATA=" + appdata.string()}, 60);
  };
  EXPECT_EQ(quit().exit_code, exit_status::synced);
  DesktopStandIn desktop(appdata / "Orvane", false);
  const test::RunResult result = quit();
  EXPECT_EQ(result.exit_code, exit_status::agent_quit) << result.err;
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace orvane
