/*
 * Sends bundles over loopback HTTP and checks what the portal received, what the caller gets back
 * and what the activity log says. Requests are checked by splitting the recorded multipart body
 * and undoing the payload's steps until the bundle reappears. Replies are checked by setting a
 * canned one, sending a minimal bundle and comparing the error text and the log line. The canned
 * reply must be set before the upload, and the recorded request is read after it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/agent_version.h"
#include "app/http/http_exchange.h"
#include "app/log/activity_log.h"
#include "portal/bundle_json.h"
#include "portal/envelope_decoding.h"
#include "portal/recording_portal.h"
#include "portal/upload_envelope.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::CannedReply;
using test::RecordingPortal;

// An activity log in a temporary folder whose lines the test reads back without their time.
class LogFile {
 public:
  LogFile() : log_(dir_ / "orvane_agent.log") {}
  ActivityLog* get() { return &log_; }
  std::vector<std::string> lines() const {
    std::ifstream in(dir_ / "orvane_agent.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      // Cuts the time off by starting at the bracket of the level; the added one skips the space
      // before it. A line without a level is kept whole, so it shows up in the comparison.
      const auto level = line.find(" [");
      out.push_back(level == std::string::npos ? line : line.substr(level + 1));
    }
    return out;
  }

 private:
  // Declared before the log because the log's path is built from it. Members are destroyed in
  // reverse, so the log also goes before its folder.
  test::TempDir dir_;
  ActivityLog log_;
};

class UploadExchange : public ::testing::Test {
 protected:
  std::string ingest_url() const { return portal_.url("/orvane/api/ingest.php"); }

  // The fields of the last upload, checked against its boundary and headers.
  std::vector<std::pair<std::string, std::string>> last_fields() {
    const auto req = portal_.last();
    const std::string content_type = req.header("Content-Type");
    // EXPECT is used because GoogleTest's ASSERT macros cannot stand in a function that returns a
    // value. The checks therefore go on after a failure.
    EXPECT_TRUE(content_type.starts_with("multipart/form-data; boundary=OVSyncBnd"))
        << content_type;
    // If there is no equals sign, npos plus one wraps to zero and the whole type is taken as the
    // boundary.
    const std::string boundary = content_type.substr(content_type.find('=') + 1);
    EXPECT_EQ(req.header("Content-Length"), std::to_string(req.body.size()));
    EXPECT_EQ(req.header("X-Orvane-Agent"), AGENT_VERSION);
    auto fields = test::parse_multipart(req.body, boundary);
    for (const auto& [name, value] : fields) {
      if (name == "payload") {
        // The boundary is derived from the payload text, so it can be computed again from the
        // received value.
        EXPECT_EQ(boundary, multipart_boundary(value));
      }
    }
    return fields;
  }

  // The marker tells a missing field from an empty one. If a name occurs twice, the first value
  // wins.
  static std::string field(const std::vector<std::pair<std::string, std::string>>& fields,
                           const std::string& name) {
    for (const auto& [n, v] : fields)
      if (n == name) return v;
    return "<absent>";
  }

  RecordingPortal portal_;
};

TEST_F(UploadExchange, PostsTheSealedBundleAsFiveFields) {
  const std::string bundle = build_bundle("17", "ledgers", "<LEDGER NAME=\"Caf\xC3\xA9\"/>\r\n");
  const PortalReply reply = send_bundle(ingest_url(), "17", "api-key", bundle, true, true, "s3");
  EXPECT_TRUE(reply.ok()) << reply.to_text();

  const auto req = portal_.last();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/orvane/api/ingest.php");
  const auto fields = last_fields();
  ASSERT_EQ(fields.size(), 5u);
  const char* names[] = {"uid", "key", "enc", "cmp", "payload"};
  // Compares by position, so the order of the fields is checked too. The size assertion above
  // keeps the index in range.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(fields[i].first, names[i]);
  EXPECT_EQ(field(fields, "uid"), "17");
  EXPECT_EQ(field(fields, "key"), "api-key");
  EXPECT_EQ(field(fields, "enc"), "1");
  EXPECT_EQ(field(fields, "cmp"), "1");
  // The steps are undone from the outside in: Base64, then the seal, then gzip.
  const auto sealed = test::base64_decode(field(fields, "payload"));
  const auto member = test::open_sealed(sealed, "s3");
  ASSERT_TRUE(member.has_value());
  EXPECT_EQ(test::gunzip(*member), bundle);
}

TEST_F(UploadExchange, FlagsFollowTheSwitchesAndTheSecret) {
  struct Case {
    bool compress, encrypt;
    std::string secret, enc, cmp;
  };
  // Encryption needs both the switch and a secret: with an empty secret enc is 0 although
  // encryption was asked for. Compression does not depend on the secret.
  const Case cases[] = {
      {false, false, "s", "0", "0"}, {true, false, "s", "0", "1"}, {false, true, "s", "1", "0"},
      {true, true, "", "0", "1"},    {false, true, "", "0", "0"},
  };
  const std::string bundle = build_bundle("1", "stock", "<STOCK/>");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.enc + c.cmp + c.secret);
    send_bundle(ingest_url(), "1", "k", bundle, c.compress, c.encrypt, c.secret);
    const auto fields = last_fields();
    EXPECT_EQ(field(fields, "enc"), c.enc);
    EXPECT_EQ(field(fields, "cmp"), c.cmp);
    std::string bytes = test::base64_decode(field(fields, "payload"));
    // Decoding follows the expected flags, so a payload that was sealed or compressed differently
    // from its flags does not give back the bundle.
    if (c.enc == "1") {
      ASSERT_TRUE(test::open_sealed(bytes, c.secret));
      bytes = *test::open_sealed(bytes, c.secret);
    }
    EXPECT_EQ(c.cmp == "1" ? test::gunzip(bytes) : bytes, bundle);
  }
}

TEST_F(UploadExchange, VoucherBatchesCarryIsFirstAsTheSixthField) {
  send_bundle(ingest_url(), "1", "k", build_bundle("1", "vouchers", "<V/>"), true, true, "s",
              {{"is_first", "1"}});
  auto fields = last_fields();
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[5], (std::pair<std::string, std::string>{"is_first", "1"}));
  // The body ends right at the closing delimiter, with no line break after it.
  EXPECT_FALSE(portal_.last().body.ends_with("\r\n"));
}

TEST_F(UploadExchange, UnparsableServerUrlThrowsBeforeSending) {
  // The last address has a host and a path but no scheme, which is enough to make it unparsable.
  for (const char* url : {"", "no scheme here", "portal.example/ingest.php"})
    EXPECT_THROW(send_bundle(url, "1", "k", "{}", true, true, "s"), HttpError) << url;
  EXPECT_TRUE(portal_.requests().empty());
}

TEST_F(UploadExchange, TurnsEveryReplyIntoAPortalReplyWithItsLogLine) {
  // The cut at 300 keeps the 290 letters and ten of the twenty E2 bytes. Each of those is an
  // incomplete UTF-8 sequence and becomes one replacement character, so decoded_long ends in ten
  // of them and the tail is gone.
  const std::string long_text = std::string(290, 'a') + std::string(20, '\xE2') + "tail";
  struct Case {
    const char* label;
    CannedReply reply;
    std::string error;     // "" when the reply is the server's object and an acceptance
    std::string log_line;  // "" when nothing is logged
  };
  // A leading byte order mark is not skipped: the reply counts as bad JSON although the object
  // after it is well formed.
  const std::string bom_json = "\xEF\xBB\xBF{\"ok\": true}";
  const std::string decoded_long = std::string(290, 'a') + [] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "\xEF\xBF\xBD";
    return s;
  }();
  // The log level follows the outcome: INFO for an accepted reply, WARNING for a 200 that is
  // refused or unreadable, ERROR for the statuses 302, 403 and 500. An ok given as the text
  // "false" is a refusal. Unreadable replies are cut at 300, HTTP errors at 400.
  const Case cases[] = {
      {"json",
       {200, R"({"ok": true, "saved": 3})"},
       "",
       R"([INFO] Server response: {"ok": true, "saved": 3})"},
      {"ok as text",
       {200, R"({"ok": "false", "error": "quota"})"},
       "quota",
       R"([WARNING] Server response: {"ok": "false", "error": "quota"})"},
      {"ok word", {200, "OK", "text/plain"}, "Bad JSON: OK", "[WARNING] Server response: OK"},
      {"json array", {200, "[1, 2]"}, "Bad JSON: [1, 2]", "[WARNING] Server response: [1, 2]"},
      // The log writes the invisible mark as an escape.
      {"bom",
       {200, bom_json},
       "Bad JSON: " + bom_json,
       "[WARNING] Server response: \\ufeff{\"ok\": true}"},
      {"201 json", {201, R"({"ok": 1})"}, "", R"([INFO] Server response: {"ok": 1})"},
      {"cut at 300",
       {200, long_text, "text/plain"},
       "Bad JSON: " + decoded_long,
       "[WARNING] Server response: " + decoded_long},
      {"403",
       {403, "Forbidden: bad key", "text/plain"},
       "HTTP 403: Forbidden: bad key",
       "[ERROR] HTTP 403: Forbidden: bad key"},
      {"500 cut at 400",
       {500, std::string(450, 'x'), "text/plain"},
       "HTTP 500: " + std::string(400, 'x'),
       "[ERROR] HTTP 500: " + std::string(400, 'x')},
      {"302 is not success",
       {302, "moved", "text/plain"},
       "HTTP 302: moved",
       "[ERROR] HTTP 302: moved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new log for each case, so that the comparison below also proves that exactly one line was
    // written.
    LogFile log;
    portal_.reply_with(c.reply);
    const PortalReply reply =
        send_bundle(ingest_url(), "1", "k", "{}", true, true, "s", {}, log.get());
    if (c.error.empty()) {
      EXPECT_EQ(reply.json(), nlohmann::json::parse(c.reply.body));
    } else {
      EXPECT_FALSE(upload_accepted(reply));
      EXPECT_EQ(reply.error(), c.error);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.log_line});
  }
}

TEST_F(UploadExchange, RefusedConnectionIsAFailureWithoutLogLine) {
  LogFile log;
  // The port is picked as free, so no server should answer. There is no reply to log, and the
  // error text is only required not to be empty.
  const std::string url =
      "http://127.0.0.1:" + std::to_string(test::free_loopback_port()) + "/api/ingest.php";
  const PortalReply reply = send_bundle(url, "1", "k", "{}", true, true, "s", {}, log.get());
  EXPECT_FALSE(reply.ok());
  EXPECT_FALSE(reply.error().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(UploadExchange, WorksWithoutALog) {
  // Both replies would write a log line if there were a log, one ERROR and one WARNING, so these
  // are paths that must cope without one.
  portal_.reply_with({403, "no", "text/plain"});
  EXPECT_EQ(send_bundle(ingest_url(), "1", "k", "{}").error(), "HTTP 403: no");
  portal_.reply_with({200, "OK", "text/plain"});
  EXPECT_EQ(send_bundle(ingest_url(), "1", "k", "{}").error(), "Bad JSON: OK");
}

}  // namespace
}  // namespace orvane
