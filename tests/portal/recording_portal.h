#pragma once
// A tiny portal for tests: a cpp-httplib server on a free loopback port that records every
// request and answers with a canned reply.
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query_uid;
  std::string query_key;
  bool has_query = false;
  httplib::Headers headers;
  std::string body;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

struct CannedReply {
  int status = 200;
  std::string body = R"({"ok": true})";
  std::string content_type = "application/json";
};

class RecordingPortal {
 public:
  RecordingPortal() {
    // httplib would parse a multipart body itself (and refuse one without a CR LF after the
    // closing delimiter, which the agent never sends): the type is parked before the body is
    // read, so that the handler sees the raw bytes.
    server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      auto& request = const_cast<httplib::Request&>(req);
      const std::string type = request.get_header_value("Content-Type");
      request.headers.erase("Content-Type");
      request.headers.emplace(kParkedContentType, type);
      request.headers.emplace("Content-Type", "application/octet-stream");
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.Post(".*",
                 [this](const httplib::Request& req, httplib::Response& res) { record(req, res); });
    server_.Get(".*",
                [this](const httplib::Request& req, httplib::Response& res) { record(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is a no-op until the loop runs: wait for it, or the destructor would hang.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~RecordingPortal() {
    server_.stop();
    thread_.join();
  }
  RecordingPortal(const RecordingPortal&) = delete;
  RecordingPortal& operator=(const RecordingPortal&) = delete;

  void reply_with(CannedReply reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  RecordedRequest last() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? RecordedRequest{} : requests_.back();
  }

 private:
  static constexpr const char* kParkedContentType = "X-Recorded-Content-Type";

  void record(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    requests_.push_back({req.method, req.path, req.get_param_value("uid"),
                         req.get_param_value("key"), !req.params.empty(), req.headers, req.body});
    auto& headers = requests_.back().headers;
    if (auto parked = headers.find(kParkedContentType); parked != headers.end()) {
      const std::string type = parked->second;
      headers.erase("Content-Type");
      headers.erase(kParkedContentType);
      headers.emplace("Content-Type", type);
    }
    res.status = reply_.status;
    res.set_content(reply_.body, reply_.content_type);
  }
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  CannedReply reply_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace orvane::test
