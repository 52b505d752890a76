#pragma once
// One desktop agent per user. The running instance holds the lock "desktop.lock" in the user's
// data folder and listens on a loopback port that the system picks; "desktop.channel" beside the
// lock names that port, the instance's process and a random key that every request must carry.
// The data folder is the user's own and the channel file is owner-only, so another user's agent
// on the same PC (a shared server, fast user switching) neither finds this one nor is found by
// it, and a process of another user that connects to the port cannot make it do anything. No
// fixed port is involved: none can be taken by another program or fall in a range that Windows
// reserves (Hyper-V, WSL).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/platform/loopback_socket.h"
#include "app/platform/platform_file_lock.h"

namespace orvane {

// The lock file that the running desktop agent holds in the data folder.
std::filesystem::path desktop_lock_file(const std::filesystem::path& app_dir);

// What a second start (or the installer) asks of the running instance.
enum class InstanceRequest {
  show,  // bring the main window to the front
  quit,  // end the agent, as the tray's Quit does
};

class InstanceChannel {
 public:
  // This user's instance lock in `app_dir`, or null when another process of the user holds it.
  // Throws std::system_error when the lock file cannot be opened.
  static std::unique_ptr<InstanceChannel> claim(const std::filesystem::path& app_dir);
  ~InstanceChannel();
  InstanceChannel(const InstanceChannel&) = delete;
  InstanceChannel& operator=(const InstanceChannel&) = delete;

  // Starts listening and writes the channel file. Empty when requests can reach this instance,
  // else the reason why not: the instance still holds the lock, and runs on without a channel.
  std::string open();

  struct Next {
    LoopbackSocket::Wait status;
    // The request of the connection that was served (status ready); nullopt when it carried
    // none with this instance's key.
    std::optional<InstanceRequest> request;
  };
  // One wait of at most `ms` for a served connection, then its request. Each connection is read
  // on its own, within CONNECTION_DEADLINE all told, so that no client (one that trickles its
  // bytes, or never sends) holds up another's request. Status error: the channel is closed, or
  // was never opened.
  Next next_request(int ms);

  // Ends the channel and frees the lock: a waiting next_request returns an error at once.
  // Safe to call more than once, from any thread.
  void close();

  // How long one connection may take to send its request, all of it.
  static constexpr std::chrono::milliseconds CONNECTION_DEADLINE{1000};

 private:
  struct Served;  // the connections' requests, as their readers finish them
  InstanceChannel(std::filesystem::path app_dir, FileLock lock);
  void accept_connections();

  std::filesystem::path app_dir_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> listening_{false};
  std::optional<FileLock> lock_;
  LoopbackSocket socket_;
  std::string key_;
  std::shared_ptr<Served> served_;
  std::thread acceptor_;
  std::mutex close_mutex_;
};

// A second start's side: reads the user's channel file (waiting up to `ms` for it, as an instance
// that has only just taken its lock may not have written it yet), lets that process come to the
// front, connects and sends the request. False when it could not be delivered.
bool send_instance_request(const std::filesystem::path& app_dir, InstanceRequest request, int ms);

// The bytes of a request: "SHOW <key>\n" or "QUIT <key>\n".
std::string instance_message(InstanceRequest request, std::string_view key);
// The request that the first line of `bytes` makes of the instance whose key is `key`; nullopt
// for a wrong key, another word or anything else.
std::optional<InstanceRequest> read_instance_message(std::string_view bytes, std::string_view key);

// True when no desktop instance of the user holds the lock, within `wait` (tried every 100 ms).
bool instance_lock_free_within(const std::filesystem::path& app_dir,
                               std::chrono::milliseconds wait);

}  // namespace orvane
