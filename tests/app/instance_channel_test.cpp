// The per-user instance channel: two data folders stand for two users of one PC.
#include "app/instance_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Two users' data folders on one PC.
class TwoUsers : public ::testing::Test {
 protected:
  std::filesystem::path a() const { return root_ / "a"; }
  std::filesystem::path b() const { return root_ / "b"; }
  void SetUp() override {
    std::filesystem::create_directories(a());
    std::filesystem::create_directories(b());
  }

  // An instance that holds the lock and serves requests.
  std::unique_ptr<InstanceChannel> running(const std::filesystem::path& app_dir) {
    auto channel = InstanceChannel::claim(app_dir);
    EXPECT_NE(channel, nullptr);
    if (channel) {
      EXPECT_EQ(channel->open(), "");
    }
    return channel;
  }

  test::TempDir root_;
};

// The next request that arrives within the wait, as a second start or the installer sends it.
std::optional<InstanceRequest> next(InstanceChannel& channel, int ms = 2000) {
  const InstanceChannel::Next got = channel.next_request(ms);
  return got.status == LoopbackSocket::Wait::ready ? got.request : std::nullopt;
}

// The port a running instance's channel file names (0 when it names none), as any local
// process may find it by trying ports.
int channel_port(const std::filesystem::path& app_dir) {
  std::istringstream channel_file(test::read_file(app_dir / "desktop.channel"));
  int port = 0;
  channel_file >> port;
  return port;
}

TEST_F(TwoUsers, EachUserHasOneInstanceOfTheirOwn) {
  auto first = running(a());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(InstanceChannel::claim(a()), nullptr);  // the same user's second start
  auto other_user = running(b());                   // another user's: not touched
  ASSERT_NE(other_user, nullptr);

  first->close();
  first->close();  // twice is harmless
  EXPECT_FALSE(std::filesystem::exists(a() / "desktop.channel"));
  EXPECT_NE(InstanceChannel::claim(a()), nullptr);  // free again
}

TEST_F(TwoUsers, RequestsReachOnlyTheirUsersInstance) {
  auto instance_a = running(a());
  auto instance_b = running(b());
  ASSERT_TRUE(instance_a && instance_b);

  EXPECT_TRUE(send_instance_request(a(), InstanceRequest::show, 2000));
  EXPECT_EQ(next(*instance_a), InstanceRequest::show);
  EXPECT_EQ(instance_b->next_request(300).status, LoopbackSocket::Wait::timeout);

  EXPECT_TRUE(send_instance_request(b(), InstanceRequest::quit, 2000));
  EXPECT_EQ(next(*instance_b), InstanceRequest::quit);
  EXPECT_EQ(instance_a->next_request(300).status, LoopbackSocket::Wait::timeout);
}

TEST_F(TwoUsers, ARequestWithoutTheInstanceKeyIsIgnoredAndServingGoesOn) {
  auto instance = running(a());
  ASSERT_NE(instance, nullptr);
  const int port = channel_port(a());
  ASSERT_GT(port, 0);

  // Another user who can reach the port but not read the channel file.
  for (const char* bytes : {"SHOW\n", "QUIT 0123456789abcdef0123456789abcdef\n", ""}) {
    LoopbackSocket stranger = LoopbackSocket::open_tcp();
    ASSERT_TRUE(stranger.connect_within(port, 2000));
    stranger.send_all(bytes, 2000);
    stranger.close();
    const InstanceChannel::Next got = instance->next_request(2000);
    EXPECT_EQ(got.status, LoopbackSocket::Wait::ready) << bytes;
    EXPECT_EQ(got.request, std::nullopt) << bytes;
  }
  EXPECT_TRUE(send_instance_request(a(), InstanceRequest::show, 2000));
  EXPECT_EQ(next(*instance), InstanceRequest::show);
}

// Another local process connects and trickles a byte now and then, or sends nothing at all: the
// user's own QUIT and SHOW are served beside it, not after it.
TEST_F(TwoUsers, AClientThatTricklesOrSaysNothingHoldsUpNoRequest) {
  auto instance = running(a());
  ASSERT_NE(instance, nullptr);
  const int port = channel_port(a());
  ASSERT_GT(port, 0);

  std::atomic<bool> done{false};
  LoopbackSocket silent = LoopbackSocket::open_tcp();
  ASSERT_TRUE(silent.connect_within(port, 2000));
  // A byte every 1.5 s: each within a wait for the next piece, all of them in a minute and a
  // half.
  const auto pause = [&] {
    for (int i = 0; i < 15 && !done; ++i) std::this_thread::sleep_for(100ms);
  };
  std::thread trickler([&] {
    while (!done) {  // a new connection each time the instance gives up on the last
      LoopbackSocket slow = LoopbackSocket::open_tcp();
      if (!slow.connect_within(port, 2000)) return;
      while (!done && slow.send_all("S", 2000)) pause();
    }
  });
  std::this_thread::sleep_for(200ms);  // both connections came first

  // A generous bound, far below what the trickler could hold a reader for.
  const auto request_within_10s = [&] {
    const auto until = std::chrono::steady_clock::now() + 10s;
    std::optional<InstanceRequest> got;
    while (!got && std::chrono::steady_clock::now() < until) got = next(*instance, 500);
    return got;
  };
  EXPECT_TRUE(send_instance_request(a(), InstanceRequest::quit, 2000));
  EXPECT_EQ(request_within_10s(), InstanceRequest::quit);
  EXPECT_TRUE(send_instance_request(a(), InstanceRequest::show, 2000));
  EXPECT_EQ(request_within_10s(), InstanceRequest::show);
  done = true;
  trickler.join();
}

TEST(InstanceMessage, OnlyTheFirstLineWithTheKeyAndAKnownWordCounts) {
  const std::string key = "5f2c0d9e1a3b4c6d7e8f90a1b2c3d4e5";
  struct Case {
    std::string bytes;
    std::optional<InstanceRequest> request;
  };
  const Case cases[] = {
      {instance_message(InstanceRequest::show, key), InstanceRequest::show},
      {instance_message(InstanceRequest::quit, key), InstanceRequest::quit},
      {"SHOW " + key + "\nQUIT " + key + "\n", InstanceRequest::show},
      {"SHOW " + key, std::nullopt},  // no line end: cut short
      {"SHOW\n", std::nullopt},       // the single-instance message of older agents
      {"show " + key + "\n", std::nullopt},
      {"STOP " + key + "\n", std::nullopt},
      {"SHOW " + key.substr(1) + "\n", std::nullopt},
      {"SHOW " + key + "0\n", std::nullopt},
      {"SHOW  " + key + "\n", std::nullopt},
      {"xSHOW " + key + "\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_instance_message(c.bytes, key), c.request) << c.bytes;
  EXPECT_EQ(read_instance_message("SHOW \n", ""), std::nullopt);  // no key, no requests
}

TEST_F(TwoUsers, ASecondStartWaitsForTheChannelOfAnInstanceThatIsStillStarting) {
  auto instance = InstanceChannel::claim(a());
  ASSERT_NE(instance, nullptr);
  std::thread later([&] {
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(instance->open(), "");
  });
  EXPECT_TRUE(send_instance_request(a(), InstanceRequest::show, 3000));
  later.join();
  EXPECT_EQ(next(*instance), InstanceRequest::show);

  // No instance at all (or one without a channel): given up after the wait.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(send_instance_request(b(), InstanceRequest::show, 500));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
}

TEST_F(TwoUsers, TheChannelOfAKilledInstanceIsNotUsed) {
  // A killed instance leaves its channel file; its port may belong to anyone by now.
  test::write_file(a() / "desktop.channel", "1 1 5f2c0d9e1a3b4c6d7e8f90a1b2c3d4e5\n");
  auto instance = InstanceChannel::claim(a());
  ASSERT_NE(instance, nullptr);
  EXPECT_FALSE(std::filesystem::exists(a() / "desktop.channel"));
  EXPECT_EQ(instance->open(), "");
  EXPECT_NE(test::read_file(a() / "desktop.channel").rfind("1 1 ", 0), 0u);
}

TEST_F(TwoUsers, AChannelThatCannotBeSetUpIsReportedAndTheLockStaysHeld) {
  std::filesystem::create_directories(a() / "desktop.channel" / "in-the-way");
  auto instance = InstanceChannel::claim(a());
  ASSERT_NE(instance, nullptr);
  const std::string why = instance->open();
  EXPECT_NE(why.find("desktop.channel"), std::string::npos) << why;
  EXPECT_EQ(InstanceChannel::claim(a()), nullptr);  // still one instance
  EXPECT_EQ(instance->next_request(100).status, LoopbackSocket::Wait::error);
}

TEST_F(TwoUsers, ALockFileThatCannotBeOpenedThrows) {
  std::filesystem::create_directories(a() / "desktop.lock");
  EXPECT_THROW(InstanceChannel::claim(a()), std::system_error);
}

}  // namespace
}  // namespace orvane
