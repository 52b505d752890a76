/*
 * Asks the server's diagnostics page how it is doing and turns the answer into log lines plus one
 * short result for the user. check_server() wraps the whole run: run_check() builds the address,
 * fetch_report() gets and parses the reply, and log_report() writes the details. Failures of the
 * exchange or the reply travel as CheckFailure and become a "✗" result, as do other exceptions, so
 * the caller gets a result instead of an exception from the check. The call blocks until the
 * exchange ends.
 */
#include "desktop/server_check.h"

#include <exception>

#include "app/configuration/agent_settings.h"
#include "app/configuration/shared_config.h"
#include "app/http/http_exchange.h"
#include "app/text_utils.h"
#include "portal/credential_masking.h"
#include "portal/portal_exchange.h"
#include "portal/portal_reply.h"

namespace orvane::desktop {
namespace {

constexpr std::chrono::seconds kCheckWait{10};
constexpr std::size_t kShownFailureChars = 60;
constexpr std::string_view kMaskedKey = "***";

std::string_view strip_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// The search resumes where the text was cut, so repeated parts go as well. part must not be empty:
// find() would match at the same place forever.
void erase_all(std::string& text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
    text.erase(at, part.size());
}

// A failure of the exchange or of the reply, told to the user as "✗ {description}".
struct CheckFailure {
  std::string description;
};

PortalReply fetch_report(const std::string& url) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.wait_timeout = kCheckWait;
  request.deadline = DIAGNOSTICS_DEADLINE;
  request.reply_limit = SHORT_REPLY_LIMIT;
  HttpResponse response;
  try {
    response = http_exchange(request);
  } catch (const HttpError& e) {
    throw CheckFailure{e.what()};
  }
  // A reply that begins with a byte order mark is still read as JSON.
  ReplyReading reading = read_portal_reply(response, ByteOrderMark::skipped);
  if (!reading.reply) throw CheckFailure{std::move(reading.failure)};
  return std::move(*reading.reply);
}

std::string_view tick(const PortalReply& report, std::string_view member) {
  return report.is_set(member) ? "✓" : "✗";
}

// Absent members are written as empty text, other non-text values in their JSON form.
std::string member_text(const nlohmann::json& object, const char* name) {
  // A value that is not an object is replaced by an empty one, so its members come out as empty
  // text.
  return PortalReply(object.is_object() ? object : nlohmann::json::object()).text(name);
}

void log_report(const PortalReply& report, const TaggedLog& log) {
  log("PHP " + report.text("php_version") + " | DB: " + std::string(tick(report, "db")) +
          " | AES-GCM: " + std::string(tick(report, "aes_gcm")),
      "info");
  if (report.is_set("auth")) {
    const auto& json = report.json();
    // A reply with "auth" set but no "user" still gets its "Auth OK" line, with the three fields
    // empty.
    const nlohmann::json user = json.contains("user") ? json.at("user") : nlohmann::json::object();
    log("Auth OK — " + member_text(user, "name") + " | " + member_text(user, "plan") + " | " +
            member_text(user, "status"),
        "ok");
  } else {
    log("Auth: " + report.text("auth_error"), "error");
  }
  // Warnings are free text from the server, so credentials are masked before logging. A warning
  // that is not a string is masked as JSON, written out, and masked once more as text.
  for (const auto& w : report.list("warnings"))
    log("⚠ " + text_with_credentials_masked(w.is_string() ? w.get<std::string>()
                                                          : with_credentials_masked(w).dump()),
        "warn");
}

ServerCheckResult run_check(const SharedConfig& cfg, const TaggedLog& log) {
  const AgentSettings settings = read_agent_settings(cfg);
  const std::string url = server_check_url(settings.server_url, settings.user_id, settings.api_key);
  if (url.empty()) return {"No server URL configured.", false};
  // The key never reaches the log: the line shows the URL built with a mask in its place.
  const std::string shown =
      settings.api_key.empty()
          ? url
          : server_check_url(settings.server_url, settings.user_id, kMaskedKey);
  log("Testing: " + shown, "info");
  // CheckFailure does not derive from std::exception, so it is turned into a result here; other
  // exceptions pass on to check_server().
  try {
    const PortalReply report = fetch_report(url);
    log_report(report, log);
    if (report.is_set("ok")) return {"✓ Server ready", true};
    return {"⚠ Server responded with errors — check log file.", false};
  } catch (const CheckFailure& f) {
    return {"✗ " + std::string(utf8_prefix(f.description, kShownFailureChars)), false};
  }
}

}  // namespace

std::string server_check_url(std::string_view server_url, std::string_view uid,
                             std::string_view key) {
  const std::string_view srv = strip_trailing_slashes(server_url);
  if (srv.empty()) return "";
  std::string base(srv);
  // The longer path must go first. Erasing "/ingest.php" first would turn "host/api/ingest.php"
  // into "host/api", and the address would end in "/api/api/debug.php".
  erase_all(base, "/api/ingest.php");
  erase_all(base, "/ingest.php");
  // Erasing can expose another slash: "host//ingest.php" becomes "host/", which is trimmed to
  // "host" before "/api/debug.php" is added.
  std::string url(strip_trailing_slashes(base));
  url.append("/api/debug.php");
  // The query is added only when both values are present: "host", "7" and "ab" give
  // "host/api/debug.php?uid=7&key=ab", while a missing key leaves the plain address.
  if (!uid.empty() && !key.empty()) url.append("?uid=").append(uid).append("&key=").append(key);
  return url;
}

ServerCheckResult check_server(const SharedConfig& cfg, const TaggedLog& log,
                               const std::function<void(const ServerCheckResult&)>& show_result) {
  // Accepts an empty log function and swallows what it throws, so run_check() can log freely
  // without a log failure being taken for a failed check.
  const TaggedLog safe_log = [&log](std::string_view msg, std::string_view tag) {
    if (!log) return;
    try {
      log(msg, tag);
    } catch (...) {
      // A log that cannot write must not cost the user the result.
    }
  };
  ServerCheckResult result;
  try {
    result = run_check(cfg, safe_log);
  } catch (const std::exception& e) {
    result = {"✗ " + std::string(utf8_prefix(e.what(), kShownFailureChars)), false};
  } catch (...) {
    result = {"✗ unexpected failure", false};
  }
  // Logged before it is shown, so the outcome is recorded even if show_result throws.
  safe_log(result.text, result.success ? "ok" : "error");
  if (show_result) {
    try {
      show_result(result);
    } catch (...) {
      // The label may be gone; the result is already in the log.
    }
  }
  return result;
}

}  // namespace orvane::desktop
