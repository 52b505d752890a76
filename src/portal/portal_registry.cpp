/*
 * Talks to the portal's company registry with form posts. The discover and list calls derive the
 * registry's address from the server URL, gather their fields and hand both to simple_post, which
 * encodes them and runs the exchange. Companies travel as JSON text inside one form field, so they
 * are escaped twice: first for JSON, then for the form.
 */
#include "portal/portal_registry.h"

#include "app/http/http_exchange.h"
#include "portal/json_text.h"
#include "portal/portal_exchange.h"

namespace orvane {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-' || c == '~';
}

// Works byte by byte, so a UTF-8 character becomes one escape per byte: "a b&é" is written as
// "a+b%26%C3%A9".
void append_urlencoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
}

constexpr std::string_view kIngestFile = "ingest.php";
constexpr std::string_view kRegistryFile = "agent_companies.php";

}  // namespace

std::string form_urlencode(const FormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Testing `out` suffices to spot the first field: even an empty name and value leave a "="
    // behind.
    if (!out.empty()) out.push_back('&');
    append_urlencoded(out, name);
    out.push_back('=');
    append_urlencoded(out, value);
  }
  return out;
}

PortalReply simple_post(const std::string& url, const FormFields& fields, int timeout) {
  // Checked outside the exchange, whose HttpErrors become failure replies, so that a bad address
  // reaches the caller as an exception.
  validate_url(url);
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  // Must be set before the headers, because Content-Length is taken from the encoded body.
  request.body = form_urlencode(fields);
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                     {"X-Orvane-Agent", std::string(AGENT_VERSION)},
                     {"Content-Length", std::to_string(request.body.size())}};
  request.wait_timeout = std::chrono::seconds(timeout);
  request.deadline = REGISTRY_DEADLINE;
  request.reply_limit = REGISTRY_REPLY_LIMIT;
  return exchange_with_portal(request, nullptr);
}

// Puts the registry's file in place of the last path segment: "portal/ingest.php" and "portal/api"
// both give "portal/agent_companies.php", while "portal/api/" gives
// "portal/api/agent_companies.php".
std::string agent_companies_url(std::string_view server_url) {
  if (server_url.ends_with(kIngestFile)) {
    std::string url(server_url.substr(0, server_url.size() - kIngestFile.size()));
    return url.append(kRegistryFile);
  }
  const std::size_t slash = server_url.rfind('/');
  std::string url(slash == std::string_view::npos ? server_url : server_url.substr(0, slash));
  return url.append("/").append(kRegistryFile);
}

// An empty list gives "[]", still a valid array.
std::string companies_json(const std::vector<TallyCompany>& companies) {
  std::string out = "[";
  for (std::size_t i = 0; i < companies.size(); ++i) {
    out.append(i == 0 ? "{\"name\": " : ", {\"name\": ");
    append_json_string_ascii(out, companies[i].name);
    out.append(", \"guid\": ");
    append_json_string_ascii(out, companies[i].guid);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

PortalReply discover_companies_on_server(const std::string& server_url,
                                         const std::string& master_key,
                                         const std::string& master_secret,
                                         const std::vector<TallyCompany>& companies) {
  return simple_post(agent_companies_url(server_url),
                     {{"master_key", master_key},
                      {"master_secret", master_secret},
                      {"action", "discover"},
                      {"companies_json", companies_json(companies)}});
}

PortalReply list_assigned_companies(const std::string& server_url, const std::string& master_key,
                                    const std::string& master_secret) {
  return simple_post(
      agent_companies_url(server_url),
      {{"master_key", master_key}, {"master_secret", master_secret}, {"action", "list"}});
}

}  // namespace orvane
