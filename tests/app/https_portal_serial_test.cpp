// The agent's uploads over HTTPS with its own TLS options (on Windows: Schannel, the revocation
// check counting only when its server answers), end to end against the simulators: tls-relay
// puts HTTPS with a certificate of its own in front of portal-sim.
#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/sync_sims.h"

namespace orvane {
namespace {

TEST(HttpsPortal, TheHeadlessRunUploadsOverHttps) {
  if (!test::under_wine())
    GTEST_SKIP() << "the relay's certificate is made on the spot and no system trusts it; Schannel "
                    "under Wine does not check certificates, so this runs there (the refusal of "
                    "an untrusted certificate is HttpsVerification's)";
  test::SyncSims sims({"--companies", "1", "--vouchers", "30"});
  sims.add_company("Acme Traders", 101);
  sims.write_config();
  const test::SimProcess relay(test::built_program("tests/tls-relay"),
                               {"--port", "0", "--to", std::to_string(sims.portal().port())});
  sims.set_option("server_url",
                  "https://127.0.0.1:" + std::to_string(relay.port()) + "/orvane/api/ingest.php");

  const test::RunResult run = sims.run_agent_once();
  ASSERT_EQ(run.exit_code, 0) << run.err << sims.log_text();
  EXPECT_EQ(sims.portal_vouchers("Acme Traders").size(), 30u);
}

}  // namespace
}  // namespace orvane
