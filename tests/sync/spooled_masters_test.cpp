// Ledger and stock replies above the spool threshold are received into a spool and uploaded from
// one. The portal must get the same bundles as from the same reply held in memory, whatever
// Tally's encoding and however the payload is made.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/config.h"
#include "portal/envelope_decoding.h"
#include "portal/recording_portal.h"
#include "support/file_io.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "sync/company_sync.h"

namespace orvane {
namespace {

struct MastersCase {
  const char* name;
  const char* encoding;  // tally-sim's
  bool compress, encrypt;
};

void PrintTo(const MastersCase& c, std::ostream* os) {
  *os << c.name;
}

// Keeps what the sync tells of the master replies.
class MastersReport : public CompanySyncReporter {
 public:
  void log(std::string_view msg, std::string_view) override { lines += std::string(msg) + "\n"; }
  void masters_received(std::string_view label, std::size_t characters) override {
    received[std::string(label)] = characters;
  }
  void masters_uploaded(std::string_view, const PortalReply&) override {}
  void no_changes(const AlterId&) override {}
  void full_export() override {}
  void vouchers_found(std::size_t,
                      const std::optional<std::pair<std::string, std::string>>&) override {}
  void batch_uploaded(std::size_t, std::size_t, std::size_t, const PortalReply&) override {}
  void failed(const std::string& reason) override { lines += "failed: " + reason + "\n"; }

  std::string lines;
  std::map<std::string, std::size_t> received;
};

// A bundle without its time of making, the one member that differs from run to run.
std::string timeless(std::string bundle) {
  const std::string member = "\"fetched_at\": \"";
  const std::size_t at = bundle.find(member);
  if (at != std::string::npos)
    bundle.erase(at + member.size(), bundle.find('"', at + member.size()) - at - member.size());
  return bundle;
}

class SpooledMasters : public ::testing::TestWithParam<MastersCase> {
 protected:
  struct Uploads {
    std::map<std::string, std::string> bundles;  // by data type
    std::map<std::string, std::size_t> received;
  };

  // One company sync of Acme Traders with replies above `threshold` spooled.
  Uploads sync_with_threshold(const test::SimProcess& tally, std::size_t threshold) {
    const MastersCase& c = GetParam();
    test::TempDir dir;
    const auto config_file = dir / "config.ini";
    test::write_file(config_file, "[agent]\n");
    test::RecordingPortal portal;
    portal.reply_with({200, R"({"ok": true, "saved": 1, "fetched": 1})", "application/json"});
    SharedConfig cfg(load_cfg(config_file));
    CompanySyncContext context;
    context.cfg = &cfg;
    context.config_file = config_file;
    context.pause = [](std::chrono::milliseconds) {};
    context.spool_threshold = threshold;
    const CompanySyncJob job{
        {"7", "key-7", "secret-7"},
        "Acme Traders",
        {tally.url(), portal.url("/orvane/api/ingest.php"), c.compress, c.encrypt},
        nullptr};
    MastersReport report;
    sync_company(context, job, report);
    EXPECT_EQ(report.lines.find("failed"), std::string::npos) << report.lines;
    Uploads uploads;
    uploads.received = report.received;
    for (const test::RecordedRequest& request : portal.requests()) {
      const std::string type = request.header("Content-Type");
      const auto fields =
          test::parse_multipart(request.body, type.substr(type.find("boundary=") + 9));
      if (fields.size() < 5) continue;
      std::string bytes = test::base64_decode(fields[4].second);
      if (fields[2].second == "1") bytes = test::open_sealed(bytes, "secret-7").value_or("");
      if (fields[3].second == "1") bytes = test::gunzip(bytes);
      const std::size_t type_at = bytes.find("\"data_type\": \"") + 14;
      uploads.bundles[bytes.substr(type_at, bytes.find('"', type_at) - type_at)] = timeless(bytes);
    }
    return uploads;
  }
};

TEST_P(SpooledMasters, UploadTheBundlesOfTheReplyHeldInMemory) {
  // About 470 KB of ledgers and 290 KB of stock items.
  const test::SimProcess tally(test::built_program("sim/tally-sim/tally-sim"),
                               {"--port", "0", "--companies", "1", "--vouchers", "3", "--ledgers",
                                "800", "--stock", "600", "--encoding", GetParam().encoding});
  const Uploads in_memory = sync_with_threshold(tally, DEFAULT_SPOOL_THRESHOLD);
  const Uploads spooled = sync_with_threshold(tally, 64 << 10);
  for (const char* type : {"ledgers", "stock"}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(in_memory.bundles.contains(type));
    ASSERT_TRUE(spooled.bundles.contains(type));
    EXPECT_GT(in_memory.bundles.at(type).size(), std::size_t{200} << 10);
    EXPECT_EQ(spooled.bundles.at(type), in_memory.bundles.at(type));
  }
  EXPECT_EQ(spooled.received, in_memory.received);
  EXPECT_EQ(spooled.bundles.at("vouchers"), in_memory.bundles.at("vouchers"));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SpooledMasters,
    ::testing::Values(MastersCase{"utf8_compressed_and_sealed", "utf-8", true, true},
                      MastersCase{"windows1252_compressed_and_sealed", "windows-1252", true, true},
                      MastersCase{"utf16_plain", "utf-16", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
