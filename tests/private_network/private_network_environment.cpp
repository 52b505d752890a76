// Built into every serial test program on Linux, which ctest runs through the
// private-network-launcher: when it could make no network namespace, every test of the program
// is skipped with the launcher's reason, instead of binding the machine's fixed ports 47236 and
// 47237 beside an agent that may be running on it. Run by hand, without the launcher, the tests
// run as they are.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class PrivateNetwork : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* reason = std::getenv("ORVANE_PRIVATE_NETWORK_UNAVAILABLE"))
      GTEST_SKIP() << "skipped: these tests bind the fixed ports 47236/47237 and need a private "
                      "network namespace, which could not be made here ("
                   << reason << "); run them as root or where user namespaces are allowed";
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new PrivateNetwork);

}  // namespace
