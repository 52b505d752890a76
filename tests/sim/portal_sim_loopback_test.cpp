// The real portal-sim binary on loopback: the admin command line, the agent's paths, the
// control surface and the faults that only a socket can show.
#include <httplib.h>

#include <gtest/gtest.h>

#include "sim/upload_builder.h"
#include "support/sim_process.h"
#include "support/sync_sims.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

// Runs the built program as separate processes that share one database file. The fixture seeds
// that file through admin commands and keeps the company id they print. Two of its tests then
// start a server on the same file, upload to it over HTTP and compare its answers with what later
// commands and state queries report, while a third checks only the command line. The test after
// them takes its simulators from SyncSims instead and follows one company through deletion and
// re-creation.
const std::filesystem::path kPortalSim = built_program("sim/portal-sim/portal-sim");

class PortalSimLoopback : public ::testing::Test {
 protected:
  // The user has to exist before the company, which is attached to alice by name.
  void SetUp() override {
    admin({"add-user", "--name", "alice", "--master-key", "mk", "--master-secret", "ms"});
    std::string out = admin({"add-company", "--user", "alice", "--name", company_name, "--api-key",
                             "ak", "--secret-key", "sk", "--active"});
    ASSERT_EQ(out.rfind("company_id=", 0), 0u) << out;
    // The prefix "company_id=" is 11 characters long, so "company_id=7" followed by a newline
    // yields "7".
    uid = out.substr(11, out.find('\n') - 11);
  }

  // Puts --db and the path right after the subcommand, so {"show", "--json"} runs as show --db
  // PATH --json; args must therefore hold at least the subcommand. Both output streams come back
  // joined, which lets callers search for error texts, but a caller that parses the result as JSON
  // needs stderr to be empty.
  std::string admin(std::vector<std::string> args, int expected_exit = 0) {
    args.insert(args.begin() + 1, {"--db", db.string()});
    RunResult result = run_program(kPortalSim, args);
    EXPECT_EQ(result.exit_code, expected_exit) << result.err;
    return result.out + result.err;
  }

  // Credentials match those given to add-company in SetUp, and is_first "0" marks a later batch.
  std::string ingest_body(const std::string& guid, const std::string& alterid) const {
    Upload u;
    u.uid = uid;
    u.key = "ak";
    u.secret = "sk";
    u.xml = envelope(voucher_xml(guid, alterid));
    u.is_first = "0";
    return u.body();
  }

  // The boundary in the header must be the one the body was built with. The result tests false
  // when no complete response arrived, so callers check it before reading it.
  httplib::Result post_ingest(httplib::Client& client, const std::string& body) {
    return client.Post("/orvane/api/ingest.php", body,
                       std::string("multipart/form-data; boundary=") + kBoundary);
  }

  // Declared before db, whose initializer uses it.
  TempDir dir;
  std::filesystem::path db = dir / "portal.db";
  // UTF-8 bytes of an accented letter and a dash, which must come through the command line, the
  // database and JSON unchanged.
  std::string company_name = "Caf\xC3\xA9 \xE2\x80\x94 Ltd";
  std::string uid;
};

TEST_F(PortalSimLoopback, ServesTheAgentPathsAndTheControlSurface) {
  // Port 0 lets the system pick a free port; the client asks sim for the actual one.
  SimProcess sim(kPortalSim, {"serve", "--db", db.string(), "--port", "0"});
  httplib::Client client("127.0.0.1", sim.port());

  auto listed =
      client.Post("/orvane/api/agent_companies.php", "master_key=mk&master_secret=ms&action=list",
                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(listed);
  auto active = nlohmann::json::parse(listed->body)["active"];
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]["name"], company_name);

  auto stored = post_ingest(client, ingest_body("g-1", "41"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 200);
  EXPECT_EQ(stored->body, R"({"ok":true,"saved":1,"fetched":1})");

  auto missing = client.Get("/orvane/api/missing.php");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, R"({"ok":false,"error":"HTTP 404"})");

  auto debug = client.Get(("/orvane/api/debug.php?uid=" + uid + "&key=ak").c_str());
  ASSERT_TRUE(debug);
  EXPECT_EQ(nlohmann::json::parse(debug->body)["auth"], true);

  // Admin changes reach the running server through the shared file.
  admin({"pending-setup", "--user", "alice", "--on", "--setup-url", "http://setup"});
  listed =
      client.Post("/orvane/api/agent_companies.php", "master_key=mk&master_secret=ms&action=list",
                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(listed);
  EXPECT_EQ(nlohmann::json::parse(listed->body)["pending_setup"], true);

  // Each fault breaks the connection before a whole answer arrives, so the client gets no result
  // at all rather than an error status.
  for (const char* fault : {"close", "truncate"}) {
    auto set = client.Post((std::string("/control?fault=") + fault).c_str(), "", "text/plain");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->status, 200) << set->body;
    auto dropped = post_ingest(client, ingest_body("g-2", "42"));
    EXPECT_FALSE(dropped) << fault;
  }
  ASSERT_TRUE(client.Post("/control?clear=1", "", "text/plain"));

  auto state = client.Get("/control/state?vouchers=1");
  ASSERT_TRUE(state);
  // One bundle and watermark 41 show that neither broken upload of g-2, with ALTERID 42, was
  // stored.
  auto company = nlohmann::json::parse(state->body)["companies"][0];
  EXPECT_EQ(company["bundles"], 1);
  EXPECT_EQ(company["vouchers"], 1);
  EXPECT_EQ(company["highest_alterid"], "41");
  EXPECT_EQ(company["voucher_list"][0]["guid"], "g-1");

  auto shown = nlohmann::json::parse(admin({"show", "--json"}));
  EXPECT_EQ(shown["companies"][0]["name"], company_name);
  EXPECT_EQ(shown["users"][0]["setup_url"], "http://setup");
}

TEST_F(PortalSimLoopback, ServeFlagsInjectFaultsFromTheStart) {
  // With --nth 2 the first upload is served normally and the second gets the 502 with the given
  // error text.
  SimProcess sim(kPortalSim, {"serve", "--db", db.string(), "--port", "0", "--fault", "status",
                              "--nth", "2", "--status", "502", "--error", "Bad gateway"});
  httplib::Client client("127.0.0.1", sim.port());
  auto first = post_ingest(client, ingest_body("g-1", "1"));
  auto second = post_ingest(client, ingest_body("g-2", "2"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(second->status, 502);
  EXPECT_EQ(second->body, R"({"ok":false,"error":"Bad gateway"})");

  ASSERT_TRUE(client.Post("/control?fault=stall&stall_seconds=60", "", "text/plain"));
  // One second of waiting against a stall of 60 makes the client give up, so the post yields no
  // result.
  client.set_read_timeout(1, 0);
  EXPECT_FALSE(post_ingest(client, ingest_body("g-3", "3")));
  // The stalled handler must not hold up the shutdown at the end of the test.
}

TEST_F(PortalSimLoopback, AdminCommandLineReportsMistakes) {
  EXPECT_NE(admin({"add-company", "--user", "bob", "--name", "X"}, 1).find("no user named"),
            std::string::npos);
  // The key and secret differ from alice's, so it is the name alone that clashes.
  EXPECT_NE(admin({"add-user", "--name", "alice", "--master-key", "k2", "--master-secret", "s"}, 1)
                .find("exists"),
            std::string::npos);
  EXPECT_NE(admin({"activate", "--company", "Unknown"}, 1).find("no company named"),
            std::string::npos);
  // Calls the program directly because admin() would add --db. The missing option exits with 2,
  // while the refused commands above exit with 1.
  RunResult no_db = run_program(kPortalSim, {"show"});
  EXPECT_EQ(no_db.exit_code, 2);
  EXPECT_NE(no_db.err.find("--db is required"), std::string::npos);
  EXPECT_NE(admin({"show"}).find("company " + uid + " \"" + company_name + "\""),
            std::string::npos);
}

// A company deleted on the portal while it serves, then added again: a new company_id, nothing
// of the old one's vouchers, bundles or watermark, and the old credentials no longer accepted.
TEST(PortalSimDeleteCompany, AddedAgainItIsANewCompany) {
  SyncSims sims({"--vouchers", "1"});
  const std::string name = "Caf\xC3\xA9 & Sons";
  // A nonzero second argument asks for that id; the 0 passed further down leaves the choice to the
  // portal.
  ASSERT_EQ(sims.add_company(name, 41), 41);
  Upload u;
  u.uid = "41";
  u.key = sim_api_key(41);
  u.secret = sim_secret_key(41);
  u.xml = envelope(voucher_xml("g-1", "610"));
  httplib::Client client("127.0.0.1", sims.portal().port());
  // Sends the same upload with company 41's credentials each time it is called. A missing response
  // becomes -1, so a lost connection fails the status comparison instead of being dereferenced.
  auto post = [&] {
    auto result = client.Post("/orvane/api/ingest.php", u.body(),
                              std::string("multipart/form-data; boundary=") + kBoundary);
    return result ? result->status : -1;
  };
  ASSERT_EQ(post(), 200);
  ASSERT_EQ(sims.portal_company(name)["highest_alterid"], "610");

  sims.delete_company(name);
  EXPECT_EQ(sims.portal_state()["companies"], nlohmann::json::array());
  EXPECT_EQ(post(), 401);

  const long long again = sims.add_company(name, 0);
  // The id must not be reused even though the portal had no companies left.
  EXPECT_GT(again, 41);
  const nlohmann::json company = sims.portal_company(name);
  EXPECT_EQ(company["company_id"], again);
  EXPECT_EQ(company["vouchers"], 0);
  EXPECT_EQ(company["bundles"], 0);
  EXPECT_TRUE(company["highest_alterid"].is_null());
  EXPECT_THROW(sims.delete_company("Nobody Ltd"), std::runtime_error);
}

}  // namespace
}  // namespace orvane::test
