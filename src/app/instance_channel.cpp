#include "app/instance_channel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <random>
#include <sstream>
#include <thread>

#include "app/lock_tries.h"
#include "app/platform/platform_files.h"
#include "app/platform/platform_process.h"

namespace orvane {
namespace {

constexpr int LISTEN_BACKLOG = 5;
// The first line of a request; a key of 32 hexadecimal digits leaves it far shorter.
constexpr std::size_t MESSAGE_LIMIT = 64;
// How long the acceptor waits for a connection before it looks whether the channel closes.
constexpr int ACCEPT_WAIT_MS = 200;
// Connections read at once; one more is closed unread. A request is a few bytes sent at once:
// only clients that hold their connection open fill these, and each for a second at most.
constexpr int MAX_READERS = 16;
constexpr auto RETRY_PAUSE = std::chrono::milliseconds(100);

std::filesystem::path channel_path(const std::filesystem::path& app_dir) {
  return app_dir / "desktop.channel";
}

// 128 bits from the system's random source, as hexadecimal digits.
std::string random_key() {
  std::random_device source;
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t word = source();
    for (int shift = 28; shift >= 0; shift -= 4) key += digits[(word >> shift) & 0xF];
  }
  return key;
}

// The channel file: "PORT PID KEY" on one line.
struct ChannelFile {
  int port = 0;
  std::uint32_t pid = 0;
  std::string key;
};

std::optional<ChannelFile> read_channel_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  std::string text;
  try {
    text = read_file_shared(file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::istringstream line(text);
  ChannelFile channel;
  if (!(line >> channel.port >> channel.pid >> channel.key)) return std::nullopt;
  if (channel.port <= 0 || channel.port > 65535 || channel.key.empty()) return std::nullopt;
  return channel;
}

// The first line of what a client sends, read until its line feed, MESSAGE_LIMIT bytes, the
// client's end or the deadline, whichever comes first.
std::string read_first_line(LoopbackSocket& connection) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + InstanceChannel::CONNECTION_DEADLINE;
  std::string received;
  while (received.size() < MESSAGE_LIMIT && received.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    const std::string part =
        connection.receive_once(MESSAGE_LIMIT - received.size(), static_cast<int>(left));
    if (part.empty()) break;
    received += part;
  }
  return received;
}

}  // namespace

std::filesystem::path desktop_lock_file(const std::filesystem::path& app_dir) {
  return app_dir / "desktop.lock";
}

std::string instance_message(InstanceRequest request, std::string_view key) {
  return (request == InstanceRequest::show ? "SHOW " : "QUIT ") + std::string(key) + "\n";
}

std::optional<InstanceRequest> read_instance_message(std::string_view bytes, std::string_view key) {
  const std::size_t end = bytes.find('\n');
  if (end == std::string_view::npos || key.empty()) return std::nullopt;
  const std::string_view line = bytes.substr(0, end);
  if (line.size() != 5 + key.size() || line[4] != ' ' || line.substr(5) != key) return std::nullopt;
  if (line.starts_with("SHOW")) return InstanceRequest::show;
  if (line.starts_with("QUIT")) return InstanceRequest::quit;
  return std::nullopt;
}

// Shared by the channel and the readers of its connections, which may outlive it by their
// deadline.
struct InstanceChannel::Served {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::optional<InstanceRequest>> requests;
  int readers = 0;
  bool closed = false;

  void add(std::optional<InstanceRequest> request) {
    std::lock_guard hold(mutex);
    requests.push_back(request);
    --readers;
    changed.notify_all();
  }
};

InstanceChannel::InstanceChannel(std::filesystem::path app_dir, FileLock lock)
    : app_dir_(std::move(app_dir)), lock_(std::move(lock)), served_(std::make_shared<Served>()) {}

InstanceChannel::~InstanceChannel() {
  close();
}

std::unique_ptr<InstanceChannel> InstanceChannel::claim(const std::filesystem::path& app_dir) {
  std::optional<FileLock> lock = try_file_lock(desktop_lock_file(app_dir));
  if (!lock) return nullptr;
  // A channel file left by an instance that was killed names a port that is no longer ours:
  // gone before anyone reads it, so that a second start waits for the new one instead.
  std::error_code ignored;
  std::filesystem::remove(channel_path(app_dir), ignored);
  return std::unique_ptr<InstanceChannel>(new InstanceChannel(app_dir, std::move(*lock)));
}

std::string InstanceChannel::open() {
  LoopbackSocket socket = LoopbackSocket::open_tcp();
  if (!socket.valid()) return "no socket could be made";
  if (!socket.bind_exclusive(0) || !socket.listen(LISTEN_BACKLOG))
    return "no loopback port could be opened for listening";
  const std::string key = random_key();
  const std::string line = std::to_string(socket.local_port()) + " " +
                           std::to_string(current_process_id()) + " " + key + "\n";
  try {
    replace_file_atomically(channel_path(app_dir_), line);
  } catch (const std::exception& e) {
    return e.what();
  }
  std::lock_guard hold(close_mutex_);
  if (closing_) return "the channel was closed";
  socket_ = std::move(socket);
  key_ = key;
  acceptor_ = std::thread([this] { accept_connections(); });
  listening_ = true;
  return {};
}

// Each connection gets a reader of its own, so that one client cannot keep the next waiting.
void InstanceChannel::accept_connections() {
  while (!closing_) {
    if (socket_.wait_readable(ACCEPT_WAIT_MS) != LoopbackSocket::Wait::ready) continue;
    // A listening socket that is being shut down reports readable and then fails to accept.
    LoopbackSocket connection = socket_.accept();
    if (closing_ || !connection.valid()) continue;
    {
      std::lock_guard hold(served_->mutex);
      if (served_->readers >= MAX_READERS) {
        connection.close_at_once();
        continue;
      }
      ++served_->readers;
    }
    std::thread([served = served_, key = key_, connection = std::move(connection)]() mutable {
      const std::string message = read_first_line(connection);
      // The client closes first and keeps the TIME_WAIT; a reset here leaves nothing behind.
      connection.close_at_once();
      served->add(read_instance_message(message, key));
    }).detach();
  }
}

InstanceChannel::Next InstanceChannel::next_request(int ms) {
  std::unique_lock hold(served_->mutex);
  const auto has_news = [&] { return served_->closed || !served_->requests.empty(); };
  if (!listening_) return {LoopbackSocket::Wait::error, std::nullopt};
  if (!served_->changed.wait_for(hold, std::chrono::milliseconds(ms), has_news))
    return {LoopbackSocket::Wait::timeout, std::nullopt};
  if (served_->closed) return {LoopbackSocket::Wait::error, std::nullopt};
  const std::optional<InstanceRequest> request = served_->requests.front();
  served_->requests.pop_front();
  return {LoopbackSocket::Wait::ready, request};
}

void InstanceChannel::close() {
  std::lock_guard hold(close_mutex_);
  if (closing_.exchange(true)) return;
  {
    std::lock_guard served(served_->mutex);
    served_->closed = true;
    served_->changed.notify_all();
  }
  socket_.shutdown_both();
  if (acceptor_.joinable()) acceptor_.join();
  socket_.close();
  if (!key_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(channel_path(app_dir_), ignored);
  }
  lock_.reset();
}

bool send_instance_request(const std::filesystem::path& app_dir, InstanceRequest request, int ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  const auto remaining_ms = [&] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), RETRY_PAUSE.count()));
  };
  for (;;) {
    if (const std::optional<ChannelFile> channel = read_channel_file(channel_path(app_dir))) {
      if (request == InstanceRequest::show) allow_foreground_window(channel->pid);
      LoopbackSocket client = LoopbackSocket::open_tcp();
      if (client.connect_within(channel->port, remaining_ms()) &&
          client.send_all(instance_message(request, channel->key), remaining_ms()))
        return true;
    }
    if (Clock::now() + RETRY_PAUSE > deadline) return false;
    std::this_thread::sleep_for(RETRY_PAUSE);
  }
}

bool instance_lock_free_within(const std::filesystem::path& app_dir,
                               std::chrono::milliseconds wait) {
  return file_lock_free_within(desktop_lock_file(app_dir), wait);
}

}  // namespace orvane
