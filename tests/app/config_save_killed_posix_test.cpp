// A process killed with SIGKILL while it saves config.ini over and over: whenever it dies,
// config.ini must load and hold one whole version of what was saved.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/configuration/config.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// Version n: a counter, a filler long enough that each save takes a while, and a check value.
Config version(long long n) {
  Config cfg = config_from_text("");
  cfg.set("agent", "save_round", std::to_string(n));
  cfg.set("agent", "filler", std::string(256 * 1024, static_cast<char>('a' + n % 26)));
  cfg.set("agent", "save_check", std::to_string(n * 7));
  return cfg;
}

[[noreturn]] void save_forever(const std::filesystem::path& file) {
  for (long long n = 1;; ++n) {
    try {
      save_cfg(version(n), file);
    } catch (...) {
      _exit(2);
    }
  }
}

TEST(ConfigSaveKilled, ConfigIniAlwaysLoadsWholeAfterSigkill) {
  test::TempDir dir;
  const std::filesystem::path file = dir / "config.ini";
  save_cfg(version(0), file);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(0, 30000);
  for (int round = 0; round < 40; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(file);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself, status " << status;

    const Config cfg = load_cfg(file);  // throws ConfigError for a torn file
    const long long n = std::stoll(cfg.get("agent", "save_round"));
    EXPECT_EQ(cfg.get("agent", "save_check"), std::to_string(n * 7)) << "round " << round;
    EXPECT_EQ(cfg.get("agent", "filler"), version(n).get("agent", "filler")) << "round " << round;
  }
}

}  // namespace
}  // namespace orvane
