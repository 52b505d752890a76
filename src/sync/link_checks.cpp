// The checks of the links a sync travels: Tally's XML interface and the portal.
#include "sync/link_checks.h"

#include <algorithm>

#include "app/http/http_exchange.h"
#include "app/http/system_proxy.h"
#include "app/product_names.h"
#include "app/text_utils.h"
#include "portal/portal_registry.h"
#include "sync/agent_check.h"
#include "sync/company_roster.h"
#include "sync/watermarks.h"
#include "tally/company_list_scanner.h"
#include "tally/reply_check.h"
#include "tally/reply_scanner.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

// The remedy shown when fetching Tally's company list fails outright, as opposed to a wrong
// program answering.
std::string tally_server_step() {
  const std::string tally(TALLY_PRODUCT_NAME);
  return "start " + tally +
         " and let it act as a server on the port in tally_host (F1 Help > Settings > "
         "Connectivity: \"" +
         tally + " acts as\" Server or Both, port 9000 by default)";
}

std::string quoted(const std::string& name) {
  return "\"" + name + "\"";
}

std::string quoted_list(const std::vector<TallyCompany>& companies) {
  std::string out;
  // The names are converted for display only; check_companies compares them as the reply gave
  // them.
  for (const TallyCompany& company : companies)
    out += (out.empty() ? "" : ", ") + quoted(company_name_from_reply(company.name));
  return out;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Why a TLS handshake failed, in the user's words, from libcurl's text.
std::string tls_reason(const std::string& fault) {
  // The text is lowered first, so every part searched for below must be in lower case. The first
  // match wins: a text naming both an expiry and an issuer is reported as expired. For example,
  // "SSL certificate problem: self-signed certificate" passes the first three tests and ends as an
  // unknown issuer.
  const std::string text = to_lower_ascii(fault);
  if (contains(text, "expired")) return "the portal's certificate has expired";
  if (contains(text, "revocation") || contains(text, "crl") || contains(text, "ocsp"))
    return "the certificate's revocation could not be checked";
  if (contains(text, "host name") || contains(text, "hostname") || contains(text, "subject") ||
      contains(text, "does not match") || contains(text, "doesn't match"))
    return "the certificate is for another host name";
  if (contains(text, "self-signed") || contains(text, "self signed") || contains(text, "issuer") ||
      contains(text, "untrusted") || contains(text, "unknown ca"))
    return "the certificate's issuer is unknown (a self-signed certificate, or a proxy that "
           "inspects TLS)";
  // Empty means that no known cause was found; the caller then shows the raw text alone.
  return "";
}

// A broad test on the wording only, so the caller also looks at the error's kind before it speaks
// of TLS.
bool looks_like_tls(const std::string& fault) {
  const std::string text = to_lower_ascii(fault);
  return contains(text, "ssl") || contains(text, "tls") || contains(text, "certificate");
}

std::string proxy_text(const std::string& url) {
  const SystemProxy proxy = system_proxy_for(url);
  if (proxy.from == SystemProxy::From::none) return "no proxy";
  // Any source other than these two falls through to the last line, which names the proxy and
  // where it was found.
  if (proxy.from == SystemProxy::From::environment) return "the proxy of the *_proxy variables";
  return "proxy " + url_for_messages(proxy.proxy) + " (" + proxy.found + ")";
}

// Any HTTP answer proves that the host resolves, connects and (https) passes verification. The
// registry's address is asked, never the ingest endpoint.
bool check_portal_connection(const std::string& server_url, CheckReport& report) {
  const std::string subject = "Portal at " + url_for_messages(server_url);
  // Looked up before the request, so that the success line and the connection failures can both
  // tell which route was in use.
  const std::string proxy = proxy_text(server_url);
  HttpRequest request;
  request.method = "GET";
  request.url = agent_companies_url(server_url);
  request.wait_timeout = std::chrono::seconds(20);
  request.deadline = std::chrono::seconds(60);
  request.reply_limit = std::size_t{1} << 20;
  try {
    // The reply itself is dropped, since its status does not matter here. Only an HttpError is
    // turned into a report line; an exception of another type leaves this function.
    http_exchange(request);
  } catch (const HttpError& e) {
    const std::string fault = e.what();
    // The branches go from the narrowest cause to the widest, and the last takes whatever is left.
    // A connect_failed error lands there even when its text mentions SSL, because the advice about
    // certificates would not help where no connection was made.
    if (e.kind() == HttpError::Kind::invalid_url)
      report.fail(subject, fault, "correct server_url in config.ini (run orvane-agent --setup)");
    else if (contains(fault, "host name not found"))
      report.fail(subject, "the host name does not resolve (" + proxy + "): " + fault,
                  "check the internet connection and the spelling of server_url");
    else if (looks_like_tls(fault) && e.kind() != HttpError::Kind::connect_failed) {
      const std::string reason = tls_reason(fault);
      report.fail(subject,
                  "TLS not verified: " + (reason.empty() ? fault : reason + " (" + fault + ")"),
                  "check the PC's date and time; if a firewall or proxy inspects HTTPS, ask its "
                  "administrator to exempt the portal's address");
    } else
      report.fail(subject, "not reachable (" + proxy + "): " + fault,
                  "check the internet connection, and that a firewall or proxy lets this PC "
                  "reach the portal");
    return false;
  }
  // Without https no handshake took place, so the line must not claim that TLS was verified.
  // Lowering the address first lets "HTTPS:" count as well.
  const bool https = to_lower_ascii(server_url).starts_with("https:");
  report.ok(subject,
            std::string(https ? "resolves, connects, TLS verified" : "resolves, connects") + ", " +
                proxy);
  return true;
}

// Gives for example "watermark 120, resend hold 95"; the second part appears only when a hold is
// stored for the company.
std::string stored_progress(const Config& cfg, const std::string& name) {
  std::string text =
      "watermark " + read_company_watermark(cfg, name, WatermarkReading::lenient).str();
  if (const auto hold = read_resend_hold(cfg, name)) text += ", resend hold " + hold->str();
  return text;
}

// Compares the two sides in two passes. The first gives each active company one line, where
// missing credentials outrank not being open in Tally. The second goes through Tally's list and
// reports only companies that are not active, since the others already have their line. An absent
// list means that Tally could not be asked, which differs from an empty one: with an empty list
// the companies are reported as not open.
void check_companies(const Config& cfg, const std::vector<ActiveCompany>& active,
                     const std::optional<std::vector<TallyCompany>>& open, CheckReport& report) {
  for (const ActiveCompany& company : active) {
    const std::string& name = company.record.name;
    const std::string subject = "Company " + quoted(name);
    const std::string progress = stored_progress(cfg, name);
    if (!company.missing.empty()) {
      std::string lacks;
      for (const std::string& member : company.missing)
        lacks += (lacks.empty() ? "" : ", ") + member;
      report.fail(subject, "the portal's record lacks " + lacks,
                  "ask the portal's support to repair the company's record");
    } else if (open && !lists_company(*open, name))
      report.warn(subject, "active on the portal but not open in Tally (" + progress + ")",
                  "open " + quoted(name) + " in " + std::string(TALLY_PRODUCT_NAME) +
                      " (F3: Select Company)");
    else
      report.ok(subject, std::string("active on the portal") + (open ? ", open in Tally (" : " (") +
                             progress + ")");
  }
  if (!open) return;
  for (const TallyCompany& company : *open) {
    // Names must be equal character for character, in the form Tally's reply gave them; the form
    // for display is made only afterwards.
    const bool active_too = std::any_of(active.begin(), active.end(), [&](const ActiveCompany& a) {
      return a.record.name == company.name;
    });
    const std::string shown = quoted(company_name_from_reply(company.name));
    if (!active_too)
      report.warn(
          "Company " + shown, "open in Tally but not active on the portal",
          "activate " + shown + " on the portal if it should sync; otherwise nothing to do");
  }
}

}  // namespace

// Returns nullopt when no usable reply came, and otherwise the list, even an empty one.
// check_portal passes the result on, and check_companies relies on that difference.
std::optional<std::vector<TallyCompany>> check_tally(const std::string& tally_host,
                                                     CheckReport& report) {
  const std::string subject = "Tally at " + url_for_messages(tally_host);
  std::string bytes;
  try {
    bytes = fetch_companies_bytes(tally_host);
  } catch (const std::exception& e) {
    report.fail(subject, e.what(), tally_server_step());
    return std::nullopt;
  }
  // Both forms are needed: the checks and the parser read the decoded text, while the encoding is
  // reported from the raw bytes.
  const std::string reply = decode_tally_reply(bytes);
  if (const auto fault = reply_fault(reply)) {
    // The start of the reply is enough to recognise a web page, and lowering it lets "<!DOCTYPE
    // html>" match. This only chooses the wording; the check fails either way.
    const std::string start = to_lower_ascii(reply.substr(0, 512));
    const bool page = contains(start, "<html") || contains(start, "<!doctype");
    report.fail(subject,
                std::string(page ? "another program answers with a web page, not Tally: "
                                 : "the answer is not Tally's: ") +
                    *fault,
                "another program uses this port: give Tally a free port in its connectivity "
                "settings and the same port in tally_host, or stop that program");
    return std::nullopt;
  }
  report.ok(subject, "answers as Tally (an XML envelope), encoding " +
                         std::string(tally_reply_encoding(bytes)));
  const std::vector<TallyCompany> open = parse_companies(reply);
  // No open company is a failure in the report, yet the empty list is still returned, because
  // Tally did answer.
  if (open.empty())
    report.fail("Companies open in Tally", "none",
                "open the company in " + std::string(TALLY_PRODUCT_NAME) + " (F3: Select Company)");
  else
    report.ok("Companies open in Tally", quoted_list(open));
  return open;
}

// Each step needs the one before it, so the first that cannot go on ends the check: connection,
// master keys, the registry's list, then at least one active company. Only after all four are the
// companies compared with Tally's.
void check_portal(const Config& cfg, const AgentSettings& settings,
                  const std::optional<std::vector<TallyCompany>>& open, CheckReport& report) {
  if (!check_portal_connection(settings.server_url, report)) return;
  if (!settings.has_master_keys()) {
    // Only a warning, since an agent can also run on the single-account identity, which needs no
    // master keys.
    report.warn("Portal registry", "not used: config.ini has no master_key and master_secret",
                "run orvane-agent --setup to connect this agent to your portal account");
    return;
  }
  const PortalReply listed =
      list_assigned_companies(settings.server_url, settings.master_key, settings.master_secret);
  if (!listed.ok()) {
    report.fail("Portal registry", "credentials not accepted: " + listed.error(),
                "copy master_key and master_secret anew from the portal's agent page (run "
                "orvane-agent --setup)");
    return;
  }
  std::vector<ActiveCompany> active;
  for (const nlohmann::json& record : listed.list("active"))
    active.push_back(from_active_record(record));
  // The credentials worked, but nothing would sync, so this is a failure. Companies open in Tally
  // are then not listed one by one either.
  if (active.empty()) {
    report.fail("Portal registry", "credentials accepted; no company is active for this agent",
                "activate the companies to sync on the portal");
    return;
  }
  report.ok("Portal registry", "credentials accepted; " + std::to_string(active.size()) +
                                   (active.size() == 1 ? " active company" : " active companies"));
  check_companies(cfg, active, open, report);
}

}  // namespace orvane
