// Ledger and stock replies above the spool threshold are received into a spool and uploaded from
// one. The portal must get the same bundles as from the same reply held in memory, whatever
// Tally's encoding and however the payload is made; a spooled reply that is no whole export is
// refused as one held in memory is.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/platform/platform_spool_file.h"
#include "portal/envelope_decoding.h"
#include "portal/recording_portal.h"
#include "support/file_io.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "sync/company_sync.h"
#include "sync/support/no_phase_pauses.h"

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
struct MastersReport {
  void operator()(const CompanySyncEvent& event) {
    if (const auto* note = std::get_if<sync_event::Note>(&event))
      lines += "[" + std::string(note->tag) + "] " + note->text + "\n";
    else if (const auto* received_masters = std::get_if<sync_event::MastersReceived>(&event))
      received[std::string(received_masters->label)] = received_masters->characters;
    else if (const auto* failed = std::get_if<sync_event::Failed>(&event))
      lines += "failed: " + failed->reason + "\n";
  }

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

// One company sync of Acme Traders against `tally_url`, replies above `threshold` spooled, into
// a data folder `dir`; what the portal was sent is in `portal`.
CompanySyncResult sync_acme(const std::string& tally_url, std::size_t threshold,
                            const test::TempDir& dir, test::RecordingPortal& portal,
                            const MastersCase& c, MastersReport& report) {
  const auto config_file = dir / "config.ini";
  test::write_file(config_file, "[agent]\n");
  portal.reply_with({200, R"({"ok": true, "saved": 1, "fetched": 1})", "application/json"});
  SharedConfig cfg(load_cfg(config_file), config_file);
  const test::NoPhasePauses no_pauses;
  CompanySyncContext context;
  context.cfg = &cfg;
  context.spool_threshold = threshold;
  AgentSettings settings;
  settings.server_url = portal.url("/orvane/api/ingest.php");
  settings.tally_host = tally_url;
  settings.compress = c.compress;
  settings.encrypt = c.encrypt;
  const CompanySyncJob job{{"7", "key-7", "secret-7"}, "Acme Traders", settings, nullptr, {}};
  return sync_company(context, job, [&report](const CompanySyncEvent& event) { report(event); });
}

// The bundles the portal was sent, by data type, opened as the portal opens them.
std::map<std::string, std::string> bundles_sent(const test::RecordingPortal& portal) {
  std::map<std::string, std::string> bundles;
  for (const test::RecordedRequest& request : portal.requests()) {
    const std::string type = request.header("Content-Type");
    const auto fields =
        test::parse_multipart(request.body, type.substr(type.find("boundary=") + 9));
    if (fields.size() < 5) continue;
    std::string bytes = test::base64_decode(fields[4].second);
    if (fields[2].second == "1") bytes = test::open_sealed(bytes, "secret-7").value_or("");
    if (fields[3].second == "1") bytes = test::gunzip(bytes);
    const std::size_t type_at = bytes.find("\"data_type\": \"") + 14;
    bundles[bytes.substr(type_at, bytes.find('"', type_at) - type_at)] = timeless(bytes);
  }
  return bundles;
}

class SpooledMasters : public ::testing::TestWithParam<MastersCase> {
 protected:
  struct Uploads {
    std::map<std::string, std::string> bundles;  // by data type
    std::map<std::string, std::size_t> received;
  };

  Uploads sync_with_threshold(const test::SimProcess& tally, std::size_t threshold) {
    test::TempDir dir;
    test::RecordingPortal portal;
    MastersReport report;
    sync_acme(tally.url(), threshold, dir, portal, GetParam(), report);
    EXPECT_EQ(report.lines.find("failed"), std::string::npos) << report.lines;
    return {bundles_sent(portal), report.received};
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

// A Tally that answers every request with one reply: a ledger list of about 300 KB, or a page,
// spooled past the 64 KB threshold (the empty one is held in memory).
struct UnusableMasters {
  const char* name;
  std::string reply;
  const char* fault;  // the start of what the ERROR lines name
};

void PrintTo(const UnusableMasters& c, std::ostream* os) {
  *os << c.name;
}

std::string ledger_list(int count) {
  std::string text = "<ENVELOPE>\r\n <BODY>\r\n  <DATA>\r\n   <COLLECTION>\r\n";
  for (int i = 0; i < count; ++i)
    text += "    <LEDGER NAME=\"Customer " + std::to_string(i) +
            "\"><PARENT>Sundry Debtors</PARENT><OPENINGBALANCE>-1200.00</OPENINGBALANCE>"
            "</LEDGER>\r\n";
  return text;
}

const std::string kListClose = "   </COLLECTION>\r\n  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n";

std::vector<UnusableMasters> unusable_masters() {
  return {
      {"empty", "", "the reply is empty"},
      {"html_page", "<!DOCTYPE html><html><body>" + std::string(300 << 10, 'x') + "</body></html>",
       "the reply is not a Tally export; it begins \"<!DOCTYPE html>"},
      {"cut_before_the_envelope_closes", ledger_list(3000),
       "the reply ends before </ENVELOPE>, cut off; it ends \"…"},
      {"line_error_after_the_records",
       ledger_list(3000) + "<LINEERROR>Memory Access Violation</LINEERROR>\r\n" + kListClose,
       "Tally reported an error: Memory Access Violation"},
  };
}

class UnusableSpooledMasters : public ::testing::TestWithParam<UnusableMasters> {};

TEST_P(UnusableSpooledMasters, AreRefusedWithAnErrorAndNothingSent) {
  test::RecordingPortal tally;
  tally.reply_with({200, GetParam().reply, "text/xml; charset=utf-8"});
  test::TempDir dir;
  test::RecordingPortal portal;
  MastersReport report;
  const CompanySyncResult result =
      sync_acme(tally.url(""), 64 << 10, dir, portal, {"plain", "utf-8", true, true}, report);
  for (const char* label : {"Ledgers", "Stock"}) {
    EXPECT_NE(report.lines.find("[error] " + std::string(label) +
                                ": Tally's reply cannot be used, not sent: " + GetParam().fault),
              std::string::npos)
        << report.lines;
  }
  EXPECT_EQ(result.replies_refused, 2);
  EXPECT_EQ(result.uploads, 0);
  EXPECT_TRUE(portal.requests().empty()) << "nothing sent";
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(SPOOL_FILE_PREFIX)) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Replies, UnusableSpooledMasters, ::testing::ValuesIn(unusable_masters()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
