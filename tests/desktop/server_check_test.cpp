/*
 * Checks how check_server derives the address of debug.php, asks it once, and turns the reply into
 * log lines and one final result. Most tests run it against a portal that returns a prepared reply
 * and records the request, so both the output and the request sent can be compared. The rest cover
 * an unreachable address, a missing one, the address rules alone, and a full run against the
 * simulated portal. The key must not appear in the log, though the request itself carries it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/configuration/shared_config.h"
#include "desktop/server_check.h"
#include "portal/recording_portal.h"
#include "support/sim_process.h"
#include "support/sync_sims.h"

namespace orvane {
namespace {

using desktop::check_server;
using desktop::server_check_url;
using desktop::ServerCheckResult;

using test::RecordingPortal;

// The defaulted comparison lets a test compare the whole log, texts, tags and order, with one
// EXPECT_EQ.
struct LoggedLine {
  std::string msg;
  std::string tag;
  bool operator==(const LoggedLine&) const = default;
};

// GoogleTest uses this operator to print lines when a comparison fails. It has to stay in the
// namespace of LoggedLine to be found.
std::ostream& operator<<(std::ostream& os, const LoggedLine& l) {
  return os << "[" << l.tag << "] " << l.msg;
}

// Holds the portal and what the two hooks received. Since run() empties both lists first, they
// describe the latest run only.
class ServerCheck : public ::testing::Test {
 protected:
  // With uid and key left out both are stored as empty strings, which makes the check go out
  // without a query.
  SharedConfig config_for(const std::string& server_url, const std::string& uid = "",
                          const std::string& key = "") {
    Config cfg;
    cfg.add_section("agent");
    cfg.set("agent", "server_url", server_url);
    cfg.set("agent", "user_id", uid);
    cfg.set("agent", "api_key", key);
    return SharedConfig(cfg);
  }

  ServerCheckResult run(const SharedConfig& cfg) {
    lines_.clear();
    shown_.clear();
    return check_server(
        cfg,
        [this](std::string_view msg, std::string_view tag) {
          // The views are copied into strings, so the kept lines do not depend on how long the
          // caller's text lives.
          lines_.push_back({std::string(msg), std::string(tag)});
        },
        [this](const ServerCheckResult& r) { shown_.push_back(r); });
  }

  std::string ingest_url() const { return portal_.url("/orvane/api/ingest.php"); }

  RecordingPortal portal_;
  std::vector<LoggedLine> lines_;
  std::vector<ServerCheckResult> shown_;
};

TEST_F(ServerCheck, ReadyServerLogsItsReportAndShowsSuccess) {
  // Flags may come as a boolean or as a number: aes_gcm is 1 here and is reported with the same
  // tick as db.
  portal_.reply_with({200, R"({"ok": true, "php_version": "8.2.1", "db": true, "aes_gcm": 1,
      "auth": true, "user": {"name": "Asha", "plan": "pro", "status": "active"},
      "warnings": ["disk 91% full", "old PHP"]})"});
  // The slash added to the address must leave no trace in the address that is tested.
  const auto result = run(config_for(ingest_url() + "/", "7", "sekret"));
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.text, "✓ Server ready");
  const std::string test_url = portal_.url("/orvane/api/debug.php");
  EXPECT_EQ(lines_, (std::vector<LoggedLine>{
                        {"Testing: " + test_url + "?uid=7&key=***", "info"},
                        {"PHP 8.2.1 | DB: ✓ | AES-GCM: ✓", "info"},
                        {"Auth OK — Asha | pro | active", "ok"},
                        {"⚠ disk 91% full", "warn"},
                        {"⚠ old PHP", "warn"},
                        {"✓ Server ready", "ok"},
                    }));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, result.text);

  const auto req = portal_.last();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path, "/orvane/api/debug.php");
  EXPECT_EQ(req.query_uid, "7");
  // The portal receives the real key; the stars stand only in the log line.
  EXPECT_EQ(req.query_key, "sekret");
  EXPECT_EQ(req.header("X-Orvane-Agent"), "");
}

TEST_F(ServerCheck, ReplyWithoutOkLogsEverythingThenFails) {
  // The reply starts with a UTF-8 byte order mark, which must not spoil the JSON. It is a separate
  // literal because a raw string would keep the escapes as plain text. Missing fields show as an
  // empty version and a cross.
  portal_.reply_with({200,
                      "\xEF\xBB\xBF"
                      R"({"db": 0, "auth_error": "unknown uid"})"});
  const auto result = run(config_for(ingest_url()));
  EXPECT_FALSE(result.success);
  EXPECT_EQ(lines_, (std::vector<LoggedLine>{
                        {"Testing: " + portal_.url("/orvane/api/debug.php"), "info"},
                        {"PHP  | DB: ✗ | AES-GCM: ✗", "info"},
                        {"Auth: unknown uid", "error"},
                        {"⚠ Server responded with errors — check log file.", "error"},
                    }));
  EXPECT_FALSE(portal_.last().has_query);
}

TEST_F(ServerCheck, AuthWithoutUserObjectShowsEmptyFields) {
  // The user is a string and not an object, so name, plan and status are all empty, but the
  // separators stay. A numeric version is printed as it is.
  portal_.reply_with({200, R"({"ok": 1, "auth": 1, "user": "x", "php_version": 8})"});
  run(config_for(ingest_url(), "7", "k"));
  ASSERT_GE(lines_.size(), 3u);
  EXPECT_EQ(lines_[1].msg, "PHP 8 | DB: ✗ | AES-GCM: ✗");
  EXPECT_EQ(lines_[2], (LoggedLine{"Auth OK —  |  | ", "ok"}));
}

TEST_F(ServerCheck, BadRepliesEndInACrossResult) {
  struct Case {
    test::CannedReply reply;
    std::string result;
  };
  // The first body is valid JSON but not an object, and is refused just like plain text. For an
  // HTTP error only the first 50 characters of the 100 in the body are kept.
  const Case cases[] = {
      {{200, "[1, 2]"}, "✗ Bad JSON: [1, 2]"},
      {{200, "OK", "text/plain"}, "✗ Bad JSON: OK"},
      {{500, std::string(100, 'e'), "text/plain"}, "✗ HTTP 500: " + std::string(50, 'e')},
  };
  for (const auto& c : cases) {
    portal_.reply_with(c.reply);
    const auto result = run(config_for(ingest_url()));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.text, c.result);
    // One line for the address and one for the result, with nothing reported from the unusable
    // reply.
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[1], (LoggedLine{c.result, "error"}));
    EXPECT_EQ(shown_.size(), 1u);
  }
}

TEST_F(ServerCheck, UnreachableServerGivesAShortCrossResult) {
  // Uses a loopback port that is free at the moment, so nothing should answer there.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::free_loopback_port());
  const auto result = run(config_for(closed + "/orvane/api/ingest.php", "7", "sekret"));
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.text.starts_with("✗ ")) << result.text;
  // Taking off the two extra bytes turns bytes into characters for an otherwise ASCII text: the
  // cross, a blank and at most 60 more.
  EXPECT_LE(result.text.size() - 2, 62u);  // "✗" is three bytes, one character
  for (const auto& line : lines_) EXPECT_EQ(line.msg.find("sekret"), std::string::npos);
}

TEST_F(ServerCheck, MissingServerUrlNeedsNoExchange) {
  // Slashes at the end are cut off, so an address of slashes alone counts as empty.
  for (const char* url : {"", "///"}) {
    const auto result = run(config_for(url, "7", "k"));
    EXPECT_EQ(result.text, "No server URL configured.");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(lines_, (std::vector<LoggedLine>{{"No server URL configured.", "error"}}));
  }
  const auto result = run(SharedConfig(Config{}));  // no [agent] section at all
  EXPECT_EQ(result.text, "No server URL configured.");
  EXPECT_TRUE(portal_.requests().empty());
}

TEST_F(ServerCheck, KeyIsMaskedEvenWhereItAlsoAppearsInTheHost) {
  portal_.reply_with({200, R"({"ok": true})"});
  // The key equals a piece of the address: only the query value may be masked.
  run(config_for(ingest_url(), "7", "127"));
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_[0].msg, "Testing: " + portal_.url("/orvane/api/debug.php") + "?uid=7&key=***");
}

TEST_F(ServerCheck, NeverThrowsAndWorksWithoutHooks) {
  // Both hooks are missing here, and an address that cannot be used must still come back as a
  // result and not as an exception.
  const auto result = check_server(config_for("not a url"), {});
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.text.starts_with("✗ ")) << result.text;
  // The log hook throws an int, so catching std::exception alone would not be enough. Neither hook
  // may change the outcome of the check.
  const auto thrown = check_server(
      config_for(ingest_url()), [](std::string_view, std::string_view) { throw 1; },
      [](const ServerCheckResult&) { throw std::runtime_error("label gone"); });
  EXPECT_TRUE(thrown.success);
}

TEST(ServerCheckUrl, DerivesDebugPhpBesideTheIngestEndpoint) {
  struct Case {
    std::string server, uid, key, url;
  };
  // The rules in the table: slashes at the end go, ingest.php gives way to debug.php, and a
  // missing api folder is added. The query appears only when both uid and key are set; one alone
  // is left out.
  const Case cases[] = {
      {"https://p.example/orvane/api/ingest.php", "", "", "https://p.example/orvane/api/debug.php"},
      {"https://p.example/orvane/ingest.php", "", "", "https://p.example/orvane/api/debug.php"},
      {"https://p.example/orvane/api/ingest.php///", "", "",
       "https://p.example/orvane/api/debug.php"},
      {"https://p.example/orvane/", "", "", "https://p.example/orvane/api/debug.php"},
      {"https://p.example/orvane/api/ingest.php", "7", "",
       "https://p.example/orvane/api/debug.php"},
      {"https://p.example/orvane/api/ingest.php", "", "k",
       "https://p.example/orvane/api/debug.php"},
      {"https://p.example/api/ingest.php", "7", "a b&c",
       "https://p.example/api/debug.php?uid=7&key=a b&c"},
      {"", "7", "k", ""},
      {"///", "7", "k", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(server_check_url(c.server, c.uid, c.key), c.url) << c.server;
}

// Against portal-sim, the simulated portal, end to end over loopback.
TEST(ServerCheckAgainstPortalSim, ReportsReady) {
  test::SyncSims sims({"--companies", "1"});
  // The number 7 ties the setup together: the same one goes into the company, the user_id and the
  // key made by sim_api_key.
  sims.add_company("Caf\xC3\xA9 Ltd", 7);
  Config cfg;
  cfg.add_section("agent");
  cfg.set("agent", "server_url", sims.server_url());
  cfg.set("agent", "user_id", "7");
  cfg.set("agent", "api_key", test::sim_api_key(7));
  std::vector<std::string> lines;
  const ServerCheckResult result = check_server(
      SharedConfig(cfg), [&](std::string_view msg, std::string_view) { lines.emplace_back(msg); });
  EXPECT_TRUE(result.success) << result.text;
  EXPECT_EQ(result.text, "✓ Server ready");
  // Stops the test here if lines are missing, since the checks below read up to index 2.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Testing: " + sims.portal().url() + "/orvane/api/debug.php?uid=7&key=***");
  // rfind with position 0 can match only at the start, so this tests the beginning of the line and
  // leaves the user's details open.
  EXPECT_EQ(lines[2].rfind("Auth OK — ", 0), 0u) << lines[2];
}

}  // namespace
}  // namespace orvane
