// Real uploads of the agent, captured by a recording portal and decoded by an independent
// implementation in Python (standard library and python3-cryptography), so that a fault shared
// by our encoder and our simulator's decoder cannot hide.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "app/agent_version.h"
#include "portal/bundle_json.h"
#include "portal/recording_portal.h"
#include "portal/upload_envelope.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// One upload with its settings. All of it also goes into the manifest, so that the checker knows
// what it should find after decoding.
struct UploadCase {
  std::string label;
  std::string xml;
  bool compress;
  bool encrypt;
  std::string secret;
  FormFields extra;
};

// Whole seconds, rounded down: a call made at 10.9 reads 10, so a time stamped later in that same
// second is not before it.
long long unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Adds whole vouchers until the size is reached, so the result runs past it by up to one voucher
// and the closing tag. The numbered ids keep the vouchers distinct.
std::string voucher_like_xml(std::size_t size) {
  std::string xml = "<ENVELOPE>\r\n";
  for (int n = 0; xml.size() < size; ++n)
    xml += " <VOUCHER REMOTEID=\"r-" + std::to_string(n) +
           "\" VCHTYPE=\"Sales\">\r\n  <NARRATION>Caf\xC3\xA9 \\ \"q\" a/b\t\x01</NARRATION>\r\n"
           " </VOUCHER>\r\n";
  return xml + "</ENVELOPE>\r\n";
}

TEST(UploadInterop, IndependentDecoderAcceptsEveryUpload) {
  // Mixes characters that JSON escaping treats differently: two-byte and four-byte UTF-8, controls
  // with a short escape such as \n, controls without one such as 0x01, and the slash.
  const std::string tricky =
      "caf\xC3\xA9\nline\ttab \"quote\" back\\slash \x01 \x1f \x7f a/b "
      "\xF0\x9F\x98\x80 \b\f\r";
  const std::string secret = "s3cret \xC3\xA9";
  const UploadCase cases[] = {
      {"ledgers sealed", tricky, true, true, secret, {}},
      {"vouchers first batch", voucher_like_xml(300000), true, true, "k", {{"is_first", "1"}}},
      {"vouchers next batch", voucher_like_xml(2000), true, true, "k", {{"is_first", "0"}}},
      {"plain", tricky, false, false, secret, {}},
      {"compressed only", tricky, true, false, secret, {}},
      {"encrypted only", tricky, false, true, secret, {}},
      {"empty secret", tricky, true, true, "", {}},
      {"empty xml", "", true, true, secret, {}},
  };
  test::RecordingPortal portal;
  test::TempDir dir;
  nlohmann::json uploads = nlohmann::json::array();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const UploadCase& c = cases[i];
    // The two readings enclose both the building and the sending of the bundle, since build_bundle
    // runs as an argument of the call. A time stamped on the way must lie between them, ends
    // included.
    const long long before = unix_seconds();
    const PortalReply reply = send_bundle(portal.url("/orvane/api/ingest.php"), "1042",
                                          "api key+/=", build_bundle("1042", "vouchers", c.xml),
                                          c.compress, c.encrypt, c.secret, c.extra);
    const long long after = unix_seconds();
    ASSERT_TRUE(reply.ok()) << c.label << ": " << reply.to_text();
    const auto request = portal.last();
    const auto body_file = dir / ("upload" + std::to_string(i) + ".bin");
    // Binary mode keeps the line ends of the multipart body as they were sent on Windows too. The
    // temporary stream closes at the end of the statement, so the file is complete before the
    // checker runs.
    std::ofstream(body_file, std::ios::binary) << request.body;
    // Made an array explicitly, so that an upload without extra fields gives an empty list and not
    // null. Each field becomes a pair of name and value, which keeps their order.
    nlohmann::json extra = nlohmann::json::array();
    for (const auto& [name, value] : c.extra) extra.push_back({name, value});
    uploads.push_back({{"label", c.label},
                       // Beside the manifest: the checker may see this folder by another
                       // path (a Windows build's test hands it to python3 on Linux).
                       {"body_file", body_file.filename().string()},
                       {"content_type", request.header("Content-Type")},
                       {"content_length", request.header("Content-Length")},
                       {"agent_header", request.header("X-Orvane-Agent")},
                       {"user_id", "1042"},
                       {"api_key", "api key+/="},
                       {"data_type", "vouchers"},
                       {"xml", c.xml},
                       {"compress", c.compress},
                       {"encrypt", c.encrypt},
                       {"secret", c.secret},
                       {"extra", extra},
                       {"window", {before, after}}});
  }
  const auto manifest = dir / "manifest.json";
  // By default dump throws on text that is not valid UTF-8, so the cases above must keep to valid
  // UTF-8 in their XML and secrets.
  std::ofstream(manifest) << nlohmann::json{
      {"agent_version", AGENT_VERSION},
      {"uploads", uploads}}.dump();

  const auto script = std::filesystem::path(ORVANE_SOURCE_DIR) / "tests/portal/interop_check.py";
  const test::RunResult run =
      test::run_program("/usr/bin/env", {"python3", script.string(), manifest.string()});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // The exit code alone would not show that uploads were skipped. The count must match too: with
  // the eight cases above the output has to contain "8 uploads checked, 0 faults".
  EXPECT_NE(run.out.find(std::to_string(std::size(cases)) + " uploads checked, 0 faults"),
            std::string::npos)
      << run.out << run.err;
}

}  // namespace
}  // namespace orvane
