// The connect flow: Tally's open companies, reported to the portal, the portal's active
// companies for this agent, the watermark seeding, then a fresh company list.
#include <exception>

#include "app/text_utils.h"
#include "desktop/orvane_app.h"
#include "portal/portal_registry.h"
#include "sync/sync_settings.h"
#include "sync/watermark_seeding.h"
#include "tally/reply_scanner.h"
#include "tally/tally_requests.h"

namespace orvane::desktop {
namespace {

constexpr const char* PLACEHOLDER_COMPANY = "(Company open in Tally)";

// ['A', 'B'] — the names as a bracketed list of quoted names.
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += "'" + names[i] + "'";
  }
  return out + "]";
}

// The texts of a reply member that should be a list of names; other members read as "".
std::vector<std::string> name_list(const PortalReply& reply, const char* member) {
  std::vector<std::string> names;
  for (const nlohmann::json& item : reply.list(member))
    names.push_back(item.is_string() ? item.get<std::string>() : "");
  return names;
}

std::vector<AssignedCompany> active_list(const PortalReply& reply) {
  std::vector<AssignedCompany> active;
  for (const nlohmann::json& record : reply.list("active"))
    active.push_back(AssignedCompany::from_json(record));
  return active;
}

// A failed reply without an `error` still says what went wrong.
std::string error_of(const PortalReply& reply) {
  const std::string error = reply.error();
  return error.empty() ? "no error given (" + reply.to_text() + ")" : error;
}

// The plan's company limit as text for the log, with "?" when the plan is absent, is no object or
// has a null limit. A string is taken by get because dump would keep its JSON quotes: both 5 and
// "5" come out as 5.
std::string plan_max_companies(const PortalReply& reply) {
  const nlohmann::json& json = reply.json();
  auto plan = json.find("plan");
  if (plan == json.end() || !plan->is_object()) return "?";
  auto max = plan->find("max_companies");
  if (max == plan->end() || max->is_null()) return "?";
  return max->is_string() ? max->get<std::string>() : max->dump();
}

}  // namespace

void OrvaneApp::_auto_connect() {
  start_worker([this] { _do_connect(); });
}

void OrvaneApp::_connect() {
  _auto_connect();
}

void OrvaneApp::_sync_watermarks_from_server(const std::vector<AssignedCompany>& active) {
  sync_watermarks_from_server(
      active, cfg, context_.config_file,
      [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); });
}

// Runs on a worker: shared lists change under state_mutex, and the list is drawn by a post to the
// UI thread. An exception from Tally, the portal or the seeding ends in the catch below, which
// sets the status line and logs the message.
void OrvaneApp::_do_connect() {
  const std::string host = cfg.agent_value("tally_host", DEFAULT_TALLY_HOST);
  const std::string server_url = cfg.agent_value("server_url");
  const std::string master_key = cfg.agent_value("master_key");
  const std::string master_secret = cfg.agent_value("master_secret");
  _set_status("Connecting…", "#fcd34d");
  try {
    const std::string reply = fetch_companies(host);
    std::vector<TallyCompany> found = parse_companies(reply);
    // A reply that holds markup but no company that could be parsed still shows that something
    // answered, so one placeholder entry stands in for it. An empty reply, or one without '<',
    // leaves the list empty.
    if (found.empty() && reply.find('<') != std::string::npos)
      found.push_back({PLACEHOLDER_COMPANY, ""});
    // Both the name and the empty guid are checked, so a company that really bears this name but
    // has a guid is not taken for the placeholder.
    const bool placeholder =
        !found.empty() && found.front().name == PLACEHOLDER_COMPANY && found.front().guid.empty();
    {
      // The portal's results of the last connect go in the same locked step that stores the new
      // Tally list, so no reader sees the two mixed. Since the fetch comes earlier, a failed fetch
      // leaves the former lists as they were.
      std::lock_guard lock(state_mutex);
      companies = found;
      assigned.clear();
      pending_setup = false;
      setup_url.clear();
    }
    log_append("TallyPrime: found " + std::to_string(found.size()) + " " +
                   (found.size() == 1 ? "company" : "companies"),
               "ok");

    const bool keys_set = !master_key.empty() && !master_secret.empty();
    // The placeholder is no real company and must not be reported to the portal, and an empty list
    // gives nothing to report.
    const bool talk_to_portal = keys_set && !server_url.empty() && !found.empty() && !placeholder;
    if (talk_to_portal) {
      const PortalReply discovered =
          discover_companies_on_server(server_url, master_key, master_secret, found);
      if (discovered.ok()) {
        log_append("Sent to portal: " + quoted_list(name_list(discovered, "names_seen")), "dim");
        log_append("Portal discover: " + std::to_string(discovered.number("matched_existing")) +
                       " matched existing, " + std::to_string(discovered.number("discovered")) +
                       " newly registered",
                   "info");
      } else {
        // A reply that is not ok costs just a warning here; the active companies are still asked
        // for below.
        log_append("Portal discovery failed: " + error_of(discovered), "warn");
      }

      const PortalReply listed = list_assigned_companies(server_url, master_key, master_secret);
      if (listed.ok()) {
        const std::vector<AssignedCompany> active = active_list(listed);
        // Two lists on purpose: names takes in every record, a nameless one as '', so the log
        // agrees with the count from active.size(), while named holds what can be shown and
        // synced.
        std::vector<std::string> names;
        std::vector<AssignedCompany> named;
        for (const AssignedCompany& company : active) {
          names.push_back(company.name);
          // Entries and the sync are addressed by name; a record without one cannot be shown.
          if (!company.name.empty()) named.push_back(company);
        }
        {
          std::lock_guard lock(state_mutex);
          assigned = named;
          pending_setup = listed.is_set("pending_setup");
          setup_url = listed.text("setup_url");
        }
        log_append("Portal active companies: " + quoted_list(names), "dim");
        // With 3 active companies and a limit of 5 this reads "Portal: 3/5 companies active"; an
        // unknown limit gives "3/?".
        std::string line = "Portal: " + std::to_string(active.size()) + "/" +
                           plan_max_companies(listed) + " companies active";
        const long long extra = listed.number("discovered_unselected");
        if (extra != 0)
          line += ", " + std::to_string(extra) +
                  " more available: " + quoted_list(name_list(listed, "discovered_names"));
        log_append(line, "info");
        // Runs before the list is posted for drawing, so an exception here skips the drawing and
        // shows the connect as failed, although the new lists are already stored.
        _sync_watermarks_from_server(active);
      } else {
        log_append("Could not load company list from portal: " + error_of(listed), "warn");
      }
    } else if (!keys_set) {
      log_append(
          "master_key/master_secret not set — add them to config.ini (see Sync Tally page on the "
          "portal)",
          "warn");
    }

    post_to_ui([this] { _render_companies(); });
    std::size_t active_count = 0;
    {
      std::lock_guard lock(state_mutex);
      // Without companies from the portal the count falls back to Tally's: 2 open in Tally and
      // none assigned gives 2.
      active_count = assigned.empty() ? companies.size() : assigned.size();
    }
    _set_status("TallyPrime Connected  (" + std::to_string(active_count) + " active company found)",
                "#4ade80");
    log_append("Connected — " + std::to_string(found.size()) + " company", "ok");
  } catch (const std::exception& e) {
    const std::string message = e.what();
    // The status line has room for a short text, so the message is cut there; the log line below
    // keeps it whole.
    _set_status("Not connected: " + std::string(utf8_prefix(message, 55)), "#f87171");
    log_append("Connect failed: " + message, "error");
  }
}

}  // namespace orvane::desktop
