/*
 * Runs one portal-sim command and turns its outcome into an exit code. run_cli parses the options,
 * then either starts the server or looks the command up in a table, opens the store named by --db
 * and hands both to a handler. The handlers share nothing but that store and those options; those
 * that write look up and check names, ids and limits before they do. Results go to out, while
 * problems are thrown and become messages on err in one place, at the end of run_cli.
 */
#include "admin_cli.h"

#include <fstream>
#include <functional>
#include <map>

#include "cli_options.h"
#include "credentials.h"
#include "fault_rule_params.h"
#include "http_front.h"
#include "portal_service.h"
#include "portal_store.h"
#include "store_report.h"

namespace orvane::portal_sim {
namespace {

constexpr const char* kUsage = R"(usage: portal-sim <command> [options]

  serve         --db FILE (default: in memory) --port N (0: any free port) [--host 127.0.0.1]
                [--fault status|text|no-error|ok-text|deep|notice|stall|close|truncate|
                         short-save|short-fetch|changed-counts
                 [--target ingest|companies|debug] [--nth N] [--every] [--status CODE]
                 [--error TEXT] [--stall-seconds S] [--depth N]
                 [--counts number|text|unreadable]]
  add-user      --db FILE --name NAME --master-key KEY --master-secret SECRET
                [--plan PLAN] [--max-companies N] [--status STATUS]
  add-company   --db FILE --user NAME --name COMPANY [--guid GUID] [--company-id N]
                [--api-key KEY] [--secret-key SECRET] [--active]
  add-companies --db FILE --user NAME --names-file FILE [--first-company-id N]
                [--api-key KEY] [--secret-key SECRET] [--active]
                (one company per line of the file; "{id}" in a key stands for its company_id)
  activate      --db FILE --company COMPANY [--user NAME] [--off]
  delete-company --db FILE --company COMPANY [--user NAME]
  rename-company --db FILE --company COMPANY --to NAME [--user NAME]
  renumber-company --db FILE --company COMPANY --to COMPANY_ID [--user NAME]
  pending-setup --db FILE --user NAME --on|--off [--setup-url URL]
  show          --db FILE [--json] [--vouchers]
)";

// A well-formed command that the store's contents or a file rule out. It ends with exit code 1 and
// the message alone, whereas a UsageError gives 2 and prints the usage text too.
class CommandFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every name missing here takes the next argument as its value, so a new bare flag must be added.
// Without "active", for instance, a closing --active would be refused for lack of a value.
const std::set<std::string> kFlags = {"active", "on", "off", "json", "vouchers", "every"};

// Hands back a copy of the user or throws, so callers can use the id without a check of their own.
User existing_user(PortalStore& store, const std::string& name) {
  auto user = store.user_by_name(name);
  if (!user) throw CommandFailed("no user named \"" + name + "\"");
  return *user;
}

int add_user(PortalStore& store, const CliOptions& opts, std::ostream& out) {
  User user;
  user.name = opts.required("name");
  user.master_key = opts.required("master-key");
  user.master_secret = opts.required("master-secret");
  // Options left out keep the defaults that User itself sets; the same goes for the limit and the
  // status.
  user.plan = opts.get("plan").value_or(user.plan);
  user.max_companies = opts.number("max-companies", user.max_companies);
  user.status = opts.get("status").value_or(user.status);
  // Both the name and the master key must be new, and both are checked before anything is written.
  if (store.user_by_name(user.name)) throw CommandFailed("user \"" + user.name + "\" exists");
  if (store.user_by_master_key(user.master_key))
    throw CommandFailed("another user has this master key");
  User stored = store.add_user(user);
  // The id is read from the returned row, as the local user was never given one.
  out << "user_id=" << stored.id << "\n";
  return 0;
}

int add_company(PortalStore& store, const CliOptions& opts, std::ostream& out) {
  Company company;
  company.user_id = existing_user(store, opts.required("user")).id;
  company.name = opts.required("name");
  company.guid = opts.get("guid").value_or("");
  // 0 means that no id was asked for: the check for a taken id is then skipped, and the id printed
  // at the end is the one in the stored row.
  company.company_id = opts.number("company-id", 0);
  // The sizes are in bytes, so a made-up api_key has 32 hex digits and a made-up secret_key 64.
  company.api_key = opts.get("api-key").value_or(random_hex(16));
  company.secret_key = opts.get("secret-key").value_or(random_hex(32));
  company.active = opts.has("active");
  for (const auto& other : store.companies_of_user(company.user_id))
    if (other.name == company.name) throw CommandFailed("the user already has this company");
  if (company.company_id > 0 && store.company_by_id(company.company_id))
    throw CommandFailed("company_id " + std::to_string(company.company_id) + " is taken");
  Company stored = store.add_company(company);
  out << "company_id=" << stored.company_id << "\napi_key=" << stored.api_key
      << "\nsecret_key=" << stored.secret_key << "\n";
  return 0;
}

// Replaces each "{id}" with the number, so "k-{id}-{id}" with 7 becomes "k-7-7". The search
// resumes where the digits were put in; they hold no brace, so the loop ends.
std::string with_id(std::string text, std::int64_t company_id) {
  for (std::size_t at = text.find("{id}"); at != std::string::npos; at = text.find("{id}", at))
    text.replace(at, 4, std::to_string(company_id));
  return text;
}

// Collects and checks the whole file before the single store call, so a duplicate name or a taken
// id on the last line leaves the store as it was.
int add_companies(PortalStore& store, const CliOptions& opts, std::ostream& out) {
  const std::int64_t user_id = existing_user(store, opts.required("user")).id;
  std::ifstream names(opts.required("names-file"));
  if (!names) throw CommandFailed("cannot read " + opts.required("names-file"));
  // Seeded with the names the user already has, so the one insert below catches a clash with the
  // store as well as a name repeated in the file.
  std::set<std::string> taken;
  for (const auto& other : store.companies_of_user(user_id)) taken.insert(other.name);
  const long long first_id = opts.number("first-company-id", 0);
  std::vector<Company> companies;
  for (std::string name; std::getline(names, name);) {
    // getline drops only the line feed; a file with CRLF line ends would otherwise leave a
    // carriage return in each name.
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (name.empty()) continue;
    if (!taken.insert(name).second) throw CommandFailed("the user already has \"" + name + "\"");
    Company company;
    company.user_id = user_id;
    company.name = name;
    // Numbers follow the companies kept so far, not the lines read: from 100, the third name gets
    // 102 even with blank lines between. Without a first id above 0 each company_id stays 0.
    company.company_id = first_id > 0 ? first_id + static_cast<long long>(companies.size()) : 0;
    if (company.company_id > 0 && store.company_by_id(company.company_id))
      throw CommandFailed("company_id " + std::to_string(company.company_id) + " is taken");
    // Without a company_id the keys cannot name it: they are made up.
    company.api_key = company.company_id > 0 && opts.has("api-key")
                          ? with_id(*opts.get("api-key"), company.company_id)
                          : random_hex(16);
    company.secret_key = company.company_id > 0 && opts.has("secret-key")
                             ? with_id(*opts.get("secret-key"), company.company_id)
                             : random_hex(32);
    company.active = opts.has("active");
    companies.push_back(std::move(company));
  }
  for (const Company& stored : store.add_companies(companies))
    out << "company_id=" << stored.company_id << " " << stored.name << "\n";
  return 0;
}

// The company named by --company, of the user named by --user when several users have one.
Company named_company(PortalStore& store, const CliOptions& opts) {
  // Company names are unique per user only, so without --user the search spans all users and must
  // find exactly one. With --user, an unknown user is reported before the company is looked for.
  const std::string name = opts.required("company");
  std::vector<Company> found;
  if (auto user_name = opts.get("user")) {
    for (auto& c : store.companies_of_user(existing_user(store, *user_name).id))
      if (c.name == name) found.push_back(c);
  } else {
    found = store.companies_named(name);
  }
  if (found.empty()) throw CommandFailed("no company named \"" + name + "\"");
  if (found.size() > 1) throw CommandFailed("several users have \"" + name + "\"; give --user");
  return found.front();
}

// Switches a company on or off; --off skips the plan check, and so does switching on a company
// that is already active.
int activate(PortalStore& store, const CliOptions& opts, std::ostream& out) {
  const Company company = named_company(store, opts);
  const bool on = !opts.has("off");
  if (on && !company.active) {
    auto user = store.user_by_id(company.user_id);
    long long active = 0;
    for (const auto& c : store.companies_of_user(company.user_id)) active += c.active ? 1 : 0;
    // The company itself is inactive here and not in the count, so reaching the limit is already
    // too many: with a limit of 3, two active companies let it through and three do not.
    if (user && active >= user->max_companies)
      throw CommandFailed("plan limit reached: " + std::to_string(user->max_companies) +
                          " active companies");
  }
  store.set_active(company.company_id, on);
  out << "company_id=" << company.company_id << (on ? " active" : " inactive") << "\n";
  return 0;
}

int delete_company(PortalStore& store, const CliOptions& opts, std::ostream& out) {
  const Company company = named_company(store, opts);
  // The lookup above did find the company, so a false from the store is reported as gone already
  // rather than as an unknown name.
  if (!store.delete_company(company.company_id))
    throw CommandFailed("company_id " + std::to_string(company.company_id) + " is gone already");
  out << "company_id=" << company.company_id << " deleted\n";
  return 0;
}

int rename_company(PortalStore& store, const CliOptions& opts, std::ostream& out) {
  const Company company = named_company(store, opts);
  const std::string to = opts.required("to");
  // The list includes the company itself, so renaming it to its present name is refused as well.
  for (const auto& other : store.companies_of_user(company.user_id))
    if (other.name == to) throw CommandFailed("the user already has \"" + to + "\"");
  store.rename_company(company.company_id, to);
  out << "company_id=" << company.company_id << " renamed\n";
  return 0;
}

int renumber_company(PortalStore& store, const CliOptions& opts, std::ostream& out) {
  const Company company = named_company(store, opts);
  // A missing --to falls back to 0 and so meets the same usage error as a zero or negative number.
  const long long to = opts.number("to", 0);
  if (to <= 0) throw UsageError("--to needs a company_id above 0");
  // The company's own present id counts as taken too.
  if (store.company_by_id(to))
    throw CommandFailed("company_id " + std::to_string(to) + " is taken");
  store.renumber_company(company.company_id, to);
  out << "company_id=" << to << " (was " << company.company_id << ")\n";
  return 0;
}

int pending_setup(PortalStore& store, const CliOptions& opts, std::ostream& out) {
  // The two are equal when both or neither are given; past this line, --on alone decides the new
  // state.
  if (opts.has("on") == opts.has("off")) throw UsageError("give exactly one of --on and --off");
  User user = existing_user(store, opts.required("user"));
  // The URL is passed on as an optional, which keeps a missing --setup-url apart from an empty
  // one.
  store.set_pending_setup(user.id, opts.has("on"), opts.get("setup-url"));
  out << "pending_setup=" << (opts.has("on") ? "on" : "off") << "\n";
  return 0;
}

int show(PortalStore& store, const CliOptions& opts, std::ostream& out) {
  // The voucher flag shapes the JSON report only; the text report takes no such choice.
  if (opts.has("json"))
    out << json_text(store_report(store, opts.has("vouchers"))) << "\n";
  else
    out << store_report_text(store);
  return 0;
}

// Stands outside the command table because it alone may run without --db and needs a fault plan
// besides the store.
int serve_command(const CliOptions& opts, std::ostream& out) {
  PortalStore store(opts.get("db").value_or(":memory:"));
  FaultPlan faults;
  if (opts.has("fault")) {
    TargetedRule targeted;
    try {
      targeted = parse_fault_rule(opts.as_params());
    } catch (const std::invalid_argument& e) {
      // Turned into a usage error so that a bad fault option ends with exit code 2 and the usage
      // text; as a plain exception it would end with 1.
      throw UsageError(e.what());
    }
    faults.install(targeted.endpoint, targeted.rule);
  }
  // The service and serve get the same fault plan, so a rule installed above is in place before
  // the first request. Declared after the store and the plan, the service is also destroyed before
  // them.
  PortalService service(store, faults);
  ServeOptions serve_options;
  serve_options.host = opts.get("host").value_or(serve_options.host);
  serve_options.port = static_cast<int>(opts.number("port", 0));
  return serve(service, faults, serve_options, out);
}

using AdminCommand = std::function<int(PortalStore&, const CliOptions&, std::ostream&)>;

// The table is built on the first call and kept; a new subcommand needs an entry here and a line
// in the usage text.
const std::map<std::string, AdminCommand>& admin_commands() {
  static const std::map<std::string, AdminCommand> commands = {
      {"add-user", add_user},
      {"add-company", add_company},
      {"add-companies", add_companies},
      {"activate", activate},
      {"delete-company", delete_company},
      {"rename-company", rename_company},
      {"renumber-company", renumber_company},
      {"pending-setup", pending_setup},
      {"show", show}};
  return commands;
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "help") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  const std::string& command = args[0];
  try {
    CliOptions opts({args.begin() + 1, args.end()}, kFlags);
    if (command == "serve") return serve_command(opts, out);
    auto it = admin_commands().find(command);
    if (it == admin_commands().end()) throw UsageError("unknown command: " + command);
    // Opened only once the command is known, so a mistyped command never touches the file.
    PortalStore store(opts.required("db"));
    return it->second(store, opts, out);
  } catch (const UsageError& e) {
    err << "portal-sim: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    err << "portal-sim: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace orvane::portal_sim
