// The HTTP wrapper as the portal client uses it: any status comes back with its body, GET works,
// and failures say where without showing credentials.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/http/http_exchange.h"
#include "app/text_utils.h"
#include "support/sim_process.h"

namespace orvane {
namespace {

class HttpExchangeTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> flags) {
    flags.insert(flags.end(), {"--port", "0", "--vouchers", "5"});
    sim_ =
        std::make_unique<test::SimProcess>(test::built_program("sim/tally-sim/tally-sim"), flags);
  }
  std::unique_ptr<test::SimProcess> sim_;
};

TEST_F(HttpExchangeTest, ErrorStatusComesBackWithItsBody) {
  start({"--fail", "503"});
  HttpRequest request;
  request.url = sim_->url() + "/ingest";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = "{}";
  const HttpResponse response = http_exchange(request);
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(response.body, "tally-sim: failing on purpose\n");
}

TEST_F(HttpExchangeTest, GetReadsTheReply) {
  start({});
  HttpRequest request;
  request.method = "GET";
  request.url = sim_->url() + "/control?action=state";
  const HttpResponse response = http_exchange(request);
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("\"Acme Traders\""), std::string::npos) << response.body;
}

// A sink is told the length the reply announces before the first piece arrives, so that it can
// choose where a large reply goes.
TEST_F(HttpExchangeTest, SinkHearsTheAnnouncedLengthFirst) {
  start({});
  HttpRequest request;
  request.method = "GET";
  request.url = sim_->url() + "/control?action=state";
  std::string pieces;
  std::optional<std::uint64_t> announced;
  std::size_t received_when_announced = 0;
  request.body_sink = [&](std::string_view piece) { pieces.append(piece); };
  request.announced_length = [&](std::uint64_t length) {
    announced = length;
    received_when_announced = pieces.size();
  };
  EXPECT_EQ(http_exchange(request).status, 200);
  ASSERT_TRUE(announced);
  EXPECT_EQ(*announced, pieces.size());
  EXPECT_EQ(received_when_announced, 0u);
}

// A reply larger than the exchange's limit is broken off there, never read to its end.
TEST_F(HttpExchangeTest, ReplyLargerThanItsLimitFails) {
  start({});
  HttpRequest request;
  request.method = "GET";
  request.url = sim_->url() + "/control?action=state";
  const std::size_t size = http_exchange(request).body.size();
  request.reply_limit = size;
  EXPECT_EQ(http_exchange(request).body.size(), size);
  request.reply_limit = size - 1;
  try {
    http_exchange(request);
    FAIL() << "a reply of " << size << " bytes passed a limit of " << size - 1;
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpError::Kind::too_large);
    EXPECT_EQ(std::string(error.what()),
              "reply from " + sim_->url() + "/control?action=*** larger than " +
                  format_thousands(size - 1) + " bytes, more than this exchange accepts");
  }
}

TEST(HttpExchange, FailureTextsLeaveOutCredentials) {
  const std::string port = std::to_string(test::free_loopback_port());
  HttpRequest request;
  request.url = "http://user:s3cret@127.0.0.1:" + port + "/api?key=s3cret";
  try {
    http_exchange(request);
    FAIL() << "nothing listens there";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpError::Kind::connect_failed);
    EXPECT_EQ(std::string(error.what()), "not reachable at http://***:***@127.0.0.1:" + port +
                                             "/api?key=***: connection refused");
  }
}

TEST(HttpExchange, UrlNeedsSchemeAndHost) {
  for (const char* url : {"", "127.0.0.1", "http://", "/path/only"}) {
    try {
      validate_url(url);
      ADD_FAILURE() << "accepted " << url;
    } catch (const HttpError& error) {
      EXPECT_EQ(error.kind(), HttpError::Kind::invalid_url) << url;
    }
  }
  for (const char* url :
       {"http://127.0.0.1:9000", "https://portal.example.com/api/x?y=1", "http://[::1]:9000/"})
    EXPECT_NO_THROW(validate_url(url)) << url;
  try {
    validate_url("user:s3cret@portal.example.com");
    ADD_FAILURE() << "accepted a URL without a scheme";
  } catch (const HttpError& error) {
    EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace orvane
