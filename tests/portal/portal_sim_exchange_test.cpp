// The portal client against portal-sim, the simulated portal: a real upload and the registry,
// end to end over loopback.
#include <gtest/gtest.h>

#include <string>

#include "app/http/http_exchange.h"
#include "portal/bundle_json.h"
#include "portal/portal_exchange.h"
#include "portal/portal_registry.h"
#include "portal/upload_envelope.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// Gives each test a portal of its own: admin commands write the user and the company to the
// database, and then the server starts on that file. The company's id is read from the command's
// output and serves as uid in the uploads.
class PortalSimExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    admin({"add-user", "--name", "asha", "--master-key", "mk", "--master-secret", "ms"});
    const std::string out = admin({"add-company", "--user", "asha", "--name", "Caf\xC3\xA9 Ltd",
                                   "--api-key", "ak", "--secret-key", "sk", "--active"});
    // An ASSERT, since the next line relies on this prefix of 11 characters: in "company_id=7\n"
    // the line break is at 12, so 12 - 11 = 1 character is taken, "7".
    ASSERT_EQ(out.rfind("company_id=", 0), 0u) << out;
    uid_ = out.substr(11, out.find('\n') - 11);
    // Port 0 lets the system choose a free port; the tests learn the address through url().
    sim_ = std::make_unique<test::SimProcess>(
        kPortalSim, std::vector<std::string>{"serve", "--db", db_.string(), "--port", "0"});
  }

  std::string admin(std::vector<std::string> args) {
    // --db goes in after the subcommand, so args must not be empty: add-user --name asha becomes
    // add-user --db PATH --name asha.
    args.insert(args.begin() + 1, {"--db", db_.string()});
    const test::RunResult result = test::run_program(kPortalSim, args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
  }

  std::string server_url() const { return sim_->url() + "/orvane/api/ingest.php"; }

  const std::filesystem::path kPortalSim = test::built_program("sim/portal-sim/portal-sim");
  test::TempDir dir_;
  // Initialised from dir_, so it must be declared after it. sim_ comes last and is destroyed
  // first, before the directory object whose path its database lies in.
  std::filesystem::path db_ = dir_ / "portal.db";
  std::string uid_;
  std::unique_ptr<test::SimProcess> sim_;
};

TEST_F(PortalSimExchange, UploadIsStoredAndTheRegistryReportsIt) {
  // The narration takes a two-byte letter, a line break, quotes and a backslash through JSON,
  // compression and sealing.
  const std::string xml =
      "<ENVELOPE><BODY><DATA><COLLECTION><VOUCHER REMOTEID=\"g-1\" VCHTYPE=\"Sales\">"
      "<DATE>20240401</DATE><GUID>g-1</GUID><VOUCHERTYPENAME>Sales</VOUCHERTYPENAME>"
      "<NARRATION>Caf\xC3\xA9\r\n\"x\" \\ a/b</NARRATION><ALTERID> 41</ALTERID></VOUCHER>"
      "</COLLECTION></DATA></BODY></ENVELOPE>";
  const PortalReply stored =
      send_bundle(server_url(), uid_, "ak", build_bundle(uid_, "vouchers", xml), true, true, "sk",
                  {{"is_first", "1"}});
  ASSERT_TRUE(stored.ok()) << stored.to_text();
  EXPECT_EQ(stored.number("saved"), 1);

  // The key is right and the sealing secret is not, so the payload's tag cannot verify against the
  // company's own secret.
  const PortalReply wrong_secret =
      send_bundle(server_url(), uid_, "ak", build_bundle(uid_, "vouchers", xml), true, true,
                  "not the secret", {{"is_first", "0"}});
  EXPECT_FALSE(wrong_secret.ok());
  EXPECT_FALSE(wrong_secret.error().empty());

  const PortalReply discovered =
      discover_companies_on_server(server_url(), "mk", "ms", {{"Caf\xC3\xA9 Ltd", "guid-1"}});
  EXPECT_TRUE(discovered.ok()) << discovered.to_text();

  const PortalReply listed = list_assigned_companies(server_url(), "mk", "ms");
  ASSERT_TRUE(listed.ok()) << listed.to_text();
  const auto& active = listed.json()["active"];
  ASSERT_EQ(active.size(), 1u);
  const AssignedCompany company = AssignedCompany::from_json(active[0]);
  EXPECT_EQ(company.company_id, uid_);
  EXPECT_EQ(company.name, "Caf\xC3\xA9 Ltd");
  EXPECT_EQ(company.api_key, "ak");
  EXPECT_EQ(company.secret_key, "sk");
  // Searching the dump finds 41 whether the watermark came as a number or as text.
  EXPECT_EQ(company.last_voucher_alterid.dump().find("41") != std::string::npos, true)
      << company.last_voucher_alterid.dump();
}

// A portal that holds its answer back far beyond the exchange's deadline, but within each wait's
// time-out: the deadline ends the exchange, as a failure that says so.
TEST_F(PortalSimExchange, AStalledAnswerEndsAtTheDeadline) {
  HttpRequest control;
  control.url = sim_->url() + "/control?fault=stall&stall_seconds=60";
  ASSERT_EQ(http_exchange(control).status, 200);

  HttpRequest upload;
  upload.url = server_url();
  upload.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  upload.body = "uid=" + uid_ + "&key=ak";
  // Longer than the stall of 60 seconds, so this time-out cannot be what ends the exchange; the
  // deadline of 2 seconds must.
  upload.wait_timeout = std::chrono::seconds(120);
  upload.deadline = std::chrono::seconds(2);
  const PortalReply reply = exchange_with_portal(upload, nullptr);
  EXPECT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(),
            "no complete reply within 2 s from " + server_url() + " (0 bytes received)");
}

}  // namespace
}  // namespace orvane
