#pragma once
// The one wrapper over libcurl for every HTTP exchange of the agent. Two bounds: the wait
// time-out bounds each wait (connecting, and each wait for data); the deadline bounds the whole
// exchange, so that a peer that sends a byte now and then cannot keep the agent for ever. HTTPS
// always verifies the certificate and the host name. Proxies: see HttpRequest::proxy and
// app/system_proxy.h.
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// Whether a request may take the proxy the system is set to.
enum class ProxyUse {
  system,  // the *_proxy environment variables, else on Windows the user's proxy settings
  none,    // never a proxy: Tally, on this PC or beside it in the office
};

struct HttpRequest {
  std::string method = "POST";  // "POST" or "GET"
  ProxyUse proxy = ProxyUse::system;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::string body;                                          // sent as is (POST)
  // When set, the body is read from it instead of `body`: it fills up to n bytes at `out` and
  // returns how many (0 only at the end), so that a body larger than memory is sent from a file.
  // `body_size` is then the body's length. An exception it throws ends the exchange and leaves
  // http_exchange as it is.
  std::function<std::size_t(char* out, std::size_t n)> body_reader;
  std::uint64_t body_size = 0;
  std::chrono::seconds wait_timeout{120};
  // From the start of the exchange to its reply's last byte. Each kind of exchange sets one far
  // above what it ever takes when it works: only a peer that stalls or trickles reaches it.
  std::chrono::seconds deadline{std::chrono::minutes(30)};
  // The most bytes the reply body may hold; 0: no limit (voucher exports run to gigabytes). A
  // reply that passes it is broken off there and fails with HttpError(too_large), so that a
  // runaway or hostile reply cannot take the agent's memory.
  std::size_t reply_limit = 0;
  // When set, the reply body goes to it piece by piece as it arrives and HttpResponse::body
  // stays empty, so that a reply of any size need not fit in memory. An exception it throws
  // ends the exchange and leaves http_exchange as it is.
  std::function<void(std::string_view)> body_sink;
  // With body_sink: told the reply's length before its first piece when the reply announces
  // one (Content-Length), so that a large reply can go to a file from its first byte. Only a
  // hint: the pieces that follow are what the reply is.
  std::function<void(std::uint64_t)> announced_length;
};

struct HttpResponse {
  long status = 0;
  std::string body;  // raw bytes
};

// A failure of the exchange itself (no HTTP status to report).
class HttpError : public std::runtime_error {
 public:
  enum class Kind { invalid_url, connect_failed, timeout, deadline, broken_off, too_large, other };
  HttpError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Throws HttpError(invalid_url) unless the URL has a scheme and a host.
void validate_url(const std::string& url);

// The URL as failure texts show it: its user name, password and query values as "***", since
// those may carry credentials.
std::string url_for_messages(const std::string& url);

// Sends the request and reads the whole reply. Any status is returned; only failures of the
// exchange throw HttpError, whose text says what happened and where, e.g.
// "connection refused", "no data for 60 s", "no complete reply within 30 min",
// "reply broken off", "reply ... larger than ...".
// Adds no headers of its own beyond what libcurl needs (it suppresses "Expect: 100-continue").
HttpResponse http_exchange(const HttpRequest& request);

}  // namespace orvane
