/*
 * Runs the registry calls against a real HTTP server on loopback and checks both ends: the request
 * as the portal recorded it and the reply as the caller gets it. A test sets the canned reply
 * first, makes the call and then reads the last recorded request, so those steps must stay in that
 * order. GoogleTest builds the fixture anew for each test, so no request or reply carries over
 * from one test to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/agent_version.h"
#include "app/http/http_exchange.h"
#include "portal/portal_registry.h"
#include "portal/recording_portal.h"
#include "support/sim_process.h"

namespace orvane {
namespace {

using test::RecordingPortal;

class RegistryExchange : public ::testing::Test {
 protected:
  // This is the address of the upload script. The calls swap in agent_companies.php themselves,
  // which the recorded path confirms.
  std::string server_url() const { return portal_.url("/orvane/api/ingest.php"); }
  RecordingPortal portal_;
};

TEST_F(RegistryExchange, DiscoverPostsTheFormInOrder) {
  portal_.reply_with({200, R"({"ok": true, "discovered": 1, "names_seen": 2})"});
  const PortalReply reply = discover_companies_on_server(
      server_url(), "mk", "m s&", {{"Caf\xC3\xA9 Ltd", "g-1"}, {"Plain", ""}});
  EXPECT_TRUE(reply.ok());
  EXPECT_EQ(reply.number("discovered"), 1);

  const auto req = portal_.last();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/orvane/api/agent_companies.php");
  EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req.header("X-Orvane-Agent"), AGENT_VERSION);
  EXPECT_EQ(req.header("Content-Length"), std::to_string(req.body.size()));
  EXPECT_EQ(req.body,
            "master_key=mk&master_secret=m+s%26&action=discover&companies_json="
            "%5B%7B%22name%22%3A+%22Caf%5Cu00e9+Ltd%22%2C+%22guid%22%3A+%22g-1%22%7D%2C+"
            "%7B%22name%22%3A+%22Plain%22%2C+%22guid%22%3A+%22%22%7D%5D");
}

TEST_F(RegistryExchange, ListPostsThreeFieldsAndReturnsTheReply) {
  portal_.reply_with({200, R"({"ok": true, "active": [{"company_id": 5, "name": "A"}]})"});
  const PortalReply reply = list_assigned_companies(server_url(), "mk", "ms");
  EXPECT_EQ(portal_.last().body, "master_key=mk&master_secret=ms&action=list");
  ASSERT_TRUE(reply.json()["active"].is_array());
  EXPECT_EQ(AssignedCompany::from_json(reply.json()["active"][0]).company_id, "5");
}

TEST_F(RegistryExchange, FailuresBecomeFailureReplies) {
  struct Case {
    test::CannedReply reply;
    std::string error;
  };
  // An empty list is valid JSON but not an object, so it counts as bad. With status 401 the error
  // quotes the whole body, not just its error field.
  const Case cases[] = {
      {{200, "OK", "text/plain"}, "Bad JSON: OK"},
      {{200, "[]"}, "Bad JSON: []"},
      {{401, R"({"ok": false, "error": "bad master key"})"},
       R"(HTTP 401: {"ok": false, "error": "bad master key"})"},
  };
  for (const auto& c : cases) {
    portal_.reply_with(c.reply);
    const PortalReply reply = list_assigned_companies(server_url(), "mk", "ms");
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), c.error);
  }
  // A JSON object is handed back as it is, even when it reports a failure.
  portal_.reply_with({200, R"({"ok": false, "error": "no plan"})"});
  EXPECT_EQ(list_assigned_companies(server_url(), "mk", "ms").error(), "no plan");

  // The port is picked as free, so the connection should be refused and the failure come back as a
  // reply, not as an exception.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::free_loopback_port());
  const PortalReply refused = list_assigned_companies(closed + "/api/ingest.php", "mk", "ms");
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().empty());
}

TEST_F(RegistryExchange, UnparsableUrlThrowsBeforeSending) {
  // A bare script name has neither scheme nor host, and this is reported by throwing.
  EXPECT_THROW(simple_post("agent_companies.php", {{"a", "b"}}), HttpError);
  EXPECT_TRUE(portal_.requests().empty());
}

}  // namespace
}  // namespace orvane
