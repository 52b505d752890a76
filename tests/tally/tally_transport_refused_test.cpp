// Failures of the exchange that need no Tally at all.
#include <gtest/gtest.h>

#include "support/sim_process.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

// Only a TallyError becomes text; any other exception leaves the function and fails the test.
std::string failure_of(const std::string& host) {
  try {
    tally_post(host, "<ENVELOPE/>", 5);
  } catch (const TallyError& error) {
    return error.what();
  }
  return "no error";
}

// The port was free when asked for, so connecting to it meets no listener.
TEST(TallyTransport, NothingListeningIsConnectionRefused) {
  const std::string host = "http://127.0.0.1:" + std::to_string(test::free_loopback_port());
  EXPECT_EQ(failure_of(host), "Tally not reachable at " + host + ": connection refused");
}

// In turn: empty, no scheme, no host, and a scheme other than HTTP.
TEST(TallyTransport, UnusableHostIsAnError) {
  for (const char* host : {"", "127.0.0.1:9000", "http://", "ftp://127.0.0.1:9000"}) {
    const std::string text = failure_of(host);
    EXPECT_TRUE(text.starts_with("Tally address is not usable")) << host << ": " << text;
  }
}

}  // namespace
}  // namespace orvane
