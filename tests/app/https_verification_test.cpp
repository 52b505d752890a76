// HTTPS verifies the portal's certificate: a server whose certificate no trusted authority
// signed is refused before any byte of the request (credentials included) is sent.
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/http/http_exchange.h"
#include "support/environment.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

#ifndef _WIN32

constexpr const char* kOpenssl = "/usr/bin/openssl";

bool accepts_connections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// `openssl s_server` with a fresh self-signed certificate for 127.0.0.1, stopped at the end.
class SelfSignedServer {
 public:
  explicit SelfSignedServer(const test::TempDir& dir) : port_(test::free_loopback_port()) {
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    const test::RunResult made = test::run_program(
        kOpenssl,
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert},
        {}, 60);
    if (made.exit_code != 0) throw std::runtime_error("openssl req failed: " + made.err);
    pid_ = fork();
    if (pid_ == 0) {
      const std::string accept = "127.0.0.1:" + std::to_string(port_);
      execl(kOpenssl, kOpenssl, "s_server", "-quiet", "-www", "-accept", accept.c_str(), "-cert",
            cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !accepts_connections(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~SelfSignedServer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  int port_;
  pid_t pid_ = -1;
};

#endif

TEST(HttpsVerification, SelfSignedCertificateIsRefused) {
  if (test::under_wine())
    GTEST_SKIP() << "Schannel under Wine does not verify certificates: this holds on Windows "
                    "itself only";
#ifdef _WIN32
  GTEST_SKIP() << "needs openssl s_server, which the test starts on POSIX only";
#else
  if (access(kOpenssl, X_OK) != 0) GTEST_SKIP() << "needs the openssl program";
  test::TempDir dir;
  SelfSignedServer server(dir);
  ASSERT_TRUE(accepts_connections(server.port()));
  HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/ingest";
  request.body = "key=secret";
  request.wait_timeout = std::chrono::seconds(20);
  try {
    http_exchange(request);
    FAIL() << "the exchange with an unverifiable server succeeded";
  } catch (const HttpError& error) {
    EXPECT_NE(std::string(error.what()).find("certificate"), std::string::npos) << error.what();
  }
#endif
}

}  // namespace
}  // namespace orvane
