#pragma once
// A small HTTP proxy on loopback for the tests, run on a thread of the test program. It takes a
// request in a proxy's form ("POST http://portal.test:4711/orvane/api/ingest.php HTTP/1.1"),
// sends it to 127.0.0.1 at the port its address names (whatever the host name, which need not
// exist), and hands the reply back, one request per connection. It also serves a PAC script at
// its own address, /proxy.pac, that sends the host "portal.test" through this proxy.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/loopback_socket.h"

namespace orvane::test {

class LoopbackProxy {
 public:
  LoopbackProxy();
  ~LoopbackProxy();
  LoopbackProxy(const LoopbackProxy&) = delete;
  LoopbackProxy& operator=(const LoopbackProxy&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The request lines it was sent, in order ("GET /proxy.pac HTTP/1.1" included).
  std::vector<std::string> requests() const;

 private:
  void serve();
  void relay(LoopbackSocket client);

  LoopbackSocket listener_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvane::test
