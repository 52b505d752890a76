/*
 * Carries out one connect and tells its steps both to the ConnectView and to the tagged log.
 * read_company_roster gathers the companies and reports to a DesktopRosterLog, which writes the
 * log lines and hands the view the lists. The watermarks are then seeded from the named records,
 * and after that the view hears that the connect succeeded. An exception from the roster or the
 * seeding leads to connect_failed instead.
 */
#include "desktop/desktop_connect.h"

#include <exception>

#include "app/configuration/shared_config.h"
#include "app/product_names.h"
#include "app/text_utils.h"
#include "sync/company_roster.h"
#include "sync/watermark_seeding.h"

namespace orvane::desktop {
namespace {

// A name of blanks alone counts as none. The trimmed text serves this test only; the record keeps
// its name as it came.
bool has_name(const AssignedCompany& record) {
  return !trim(record.name).empty();
}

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

// A failed reply without an `error` still says what went wrong.
std::string error_of(const PortalReply& reply) {
  const std::string error = reply.error();
  return error.empty() ? "no error given (" + reply.excerpt() + ")" : error;
}

std::string plan_max_companies(const PortalReply& reply) {
  const nlohmann::json& json = reply.json();
  auto plan = json.find("plan");
  // Checked before looking inside, since find on a JSON value that is no object finds nothing
  // useful; a missing plan and a null limit both read as "?".
  if (plan == json.end() || !plan->is_object()) return "?";
  auto max = plan->find("max_companies");
  if (max == plan->end() || max->is_null()) return "?";
  return max->is_string() ? max->get<std::string>() : max->dump();
}

// The desktop tells every step in the log and hands the lists to the window.
class DesktopRosterLog : public RosterReporter {
 public:
  // Holds references to the log and the view, so both must outlive it; connect_desktop creates it
  // on its stack for a single run.
  DesktopRosterLog(const TaggedLog& log, ConnectView& view) : log_(log), view_(view) {}

  void tally_listed(const std::vector<TallyCompany>& open) override {
    view_.tally_listed(open);
    log_(std::string(TALLY_PRODUCT_NAME) + ": found " + std::to_string(open.size()) + " " +
             (open.size() == 1 ? "company" : "companies"),
         "ok");
  }
  void master_keys_missing() override {
    log_(
        "master_key/master_secret not set — add them to config.ini (see Sync Tally page on the "
        "portal)",
        "warn");
  }
  void discovered(const PortalReply& reply) override {
    // Logged as a warning without telling the view, whose lists stay as tally_listed left them.
    if (!reply.ok()) {
      log_("Portal discovery failed: " + error_of(reply), "warn");
      return;
    }
    log_("Sent to portal: " + quoted_list(name_list(reply, "names_seen")), "dim");
    log_("Portal discover: " + std::to_string(reply.number("matched_existing")) +
             " matched existing, " + std::to_string(reply.number("discovered")) +
             " newly registered",
         "info");
  }
  void list_failed(const PortalReply& reply) override {
    log_("Could not load company list from portal: " + error_of(reply), "warn");
  }
  void listed(const PortalReply& reply, const CompanyRoster& roster) override {
    // The log names every active company, a nameless one by its blank name, while the view gets
    // the named ones alone. With 3 active and one of them nameless, the log counts 3 and the view
    // receives 2.
    std::vector<std::string> names;
    std::vector<AssignedCompany> named;
    for (const ActiveCompany& company : roster.active) {
      names.push_back(company.record.name);
      if (has_name(company.record))
        named.push_back(company.record);
      else
        log_("The portal lists an active company without a name (company_id=" +
                 company.record.company_id +
                 "): it cannot be matched with a company of Tally's and is not synced",
             "error");
    }
    view_.portal_listed(named, roster.pending_setup, roster.setup_url);
    log_("Portal active companies: " + quoted_list(names), "dim");
    std::string line = "Portal: " + std::to_string(roster.active.size()) + "/" +
                       plan_max_companies(reply) + " companies active";
    // Companies the portal knows of beyond the active ones; at zero the line ends after the count.
    const long long extra = reply.number("discovered_unselected");
    if (extra != 0)
      line += ", " + std::to_string(extra) +
              " more available: " + quoted_list(name_list(reply, "discovered_names"));
    log_(line, "info");
  }

 private:
  const TaggedLog& log_;
  ConnectView& view_;
};

// The records that name their company: entries, syncs and watermarks are addressed by name.
std::vector<AssignedCompany> named_records(const std::vector<ActiveCompany>& active) {
  // Filters by the same has_name as the reporter, so the watermarks are seeded for exactly the
  // companies that the view was given.
  std::vector<AssignedCompany> records;
  for (const ActiveCompany& company : active)
    if (has_name(company.record)) records.push_back(company.record);
  return records;
}

}  // namespace

void connect_desktop(SharedConfig& cfg, const TaggedLog& log, ConnectView& view) {
  view.connecting();
  try {
    DesktopRosterLog reporter(log, view);
    // The settings are read at each connect, so a changed value counts from the next one on.
    const CompanyRoster roster =
        read_company_roster(read_agent_settings(cfg), DESKTOP_RUN.roster, reporter);
    // Skipped when the roster is not marked as listed. It precedes connected(), so the seeding is
    // over before the view announces the companies; if it throws, connected() is not reached.
    if (roster.listed) sync_watermarks_from_server(named_records(roster.active), cfg, log);
    view.connected();
    log("Connected — " + std::to_string(roster.open.size()) + " company", "ok");
  } catch (const std::exception& e) {
    // Copied once so that the view and the log receive the same text.
    const std::string message = e.what();
    view.connect_failed(message);
    log("Connect failed: " + message, "error");
  }
}

}  // namespace orvane::desktop
