#include "support/loopback_proxy.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace orvane::test {
namespace {

// Applies to each receive, send or connect separately, so a whole exchange may take longer.
constexpr int WAIT_MS = 20000;

// Reads until the end of the request head; the body's first bytes may come along.
std::string read_head(LoopbackSocket& client) {
  std::string received;
  while (received.find("\r\n\r\n") == std::string::npos) {
    const std::string part = client.receive_once(64 * 1024, WAIT_MS);
    // The head is then incomplete; relay() finds no blank line and drops the request unanswered.
    if (part.empty()) break;
    received += part;
  }
  return received;
}

std::size_t content_length(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("\r\ncontent-length:");
  // Lowercasing goes byte for byte, so a position in the copy also fits the original. The 17 skips
  // the searched text itself: two line-end characters and the 15 of "content-length:".
  return at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + 17, nullptr, 10);
}

// The head for the server: the path alone in the request line, and "Connection: close" in
// place of the client's connection headers, so that the reply ends with the connection.
std::string head_for_server(const std::string& head, const std::string& path) {
  const std::size_t line_end = head.find("\r\n");
  const std::string first = head.substr(0, line_end);
  std::string out =
      first.substr(0, first.find(' ')) + " " + path + first.substr(first.rfind(' ')) + "\r\n";
  std::size_t at = line_end + 2;
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end - at);
    at = end + 2;
    if (line.empty()) break;
    std::string name = line.substr(0, line.find(':'));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "connection" && name != "proxy-connection") out += line + "\r\n";
  }
  return out + "Connection: close\r\n\r\n";
}

void answer(LoopbackSocket& client, const std::string& status, const std::string& type,
            const std::string& body) {
  client.send_all("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                  WAIT_MS);
}

}  // namespace

LoopbackProxy::LoopbackProxy() : listener_(LoopbackSocket::open_tcp()) {
  if (!listener_.bind_exclusive(0) || !listener_.listen(16))
    throw std::runtime_error("the test proxy could not listen on loopback");
  port_ = listener_.local_port();
  // Started last, when the socket listens and port_ is set, because serve() uses the members at
  // once.
  thread_ = std::thread([this] { serve(); });
}

LoopbackProxy::~LoopbackProxy() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  thread_.join();
}

std::vector<std::string> LoopbackProxy::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackProxy::serve() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    // The short wait bounds how long an idle proxy takes to notice stopping_, and so how long the
    // destructor blocks.
    if (listener_.wait_readable(100) != LoopbackSocket::Wait::ready) continue;
    LoopbackSocket client = listener_.accept();
    if (client.valid()) relay(std::move(client));
  }
}

void LoopbackProxy::relay(LoopbackSocket client) {
  std::string received = read_head(client);
  const std::size_t head_end = received.find("\r\n\r\n");
  if (head_end == std::string::npos) return;
  const std::string head = received.substr(0, head_end + 4);
  std::string body = received.substr(head_end + 4);
  const std::string line = head.substr(0, head.find("\r\n"));
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(line);
  }
  // Without any space, npos + 1 wraps to 0 and the whole line becomes the target.
  const std::size_t target_at = line.find(' ') + 1;
  const std::string target = line.substr(target_at, line.rfind(' ') - target_at);
  if (target == "/proxy.pac") {
    answer(client, "200 OK", "application/x-ns-proxy-autoconfig",
           "function FindProxyForURL(url, host) {\n"
           "  if (host == \"portal.test\") return \"PROXY " +
               address() +
               "\";\n"
               "  return \"DIRECT\";\n}\n");
    return;
  }
  if (!target.starts_with("http://")) {
    answer(client, "501 Not Implemented", "text/plain", "only plain HTTP is relayed\n");
    return;
  }
  const std::size_t path_at = target.find('/', 7);
  const std::string authority = target.substr(7, path_at - 7);
  const std::size_t colon = authority.rfind(':');
  const int port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
  const std::string path = path_at == std::string::npos ? "/" : target.substr(path_at);
  const std::size_t length = content_length(head);
  // Body bytes that arrived with the head already count. The server is contacted only once the
  // body is complete.
  while (body.size() < length) {
    const std::string part = client.receive_once(length - body.size(), WAIT_MS);
    if (part.empty()) return;
    body += part;
  }
  LoopbackSocket server = LoopbackSocket::open_tcp();
  if (!server.connect_within(port, WAIT_MS)) {
    answer(client, "502 Bad Gateway", "text/plain", "nothing listens at " + authority + "\n");
    return;
  }
  server.send_all(head_for_server(head, path) + body, WAIT_MS);
  // The reply's length is never parsed: the rewritten head asks the server to close, and that
  // close ends the loop.
  for (;;) {
    const std::string part = server.receive_once(64 * 1024, WAIT_MS);
    if (part.empty()) break;
    client.send_all(part, WAIT_MS);
  }
}

}  // namespace orvane::test
