/*
 * Keeps a whole test setting in one temporary folder: the portal's store, the agent's config.ini
 * and its log, with the two simulators running as child processes. Users and companies are changed
 * by running portal-sim's command line as a separate short process on the store file that the
 * serving portal-sim uses too. State is read and faults are set over HTTP on the running
 * simulators. Every portal start asks for port 0, so a server_url written to config.ini holds only
 * until restart_portal().
 */
#include "support/sync_sims.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "app/configuration/config.h"
#include "app/http/http_exchange.h"
#include "portal/portal_registry.h"
#include "support/agent_run.h"
#include "support/file_io.h"
#include "support/tally_sim_control.h"

namespace orvane::test {
namespace {

// Turns any status but 200 into an exception carrying the path and the reply body, so callers can
// parse what they get without checking it.
HttpResponse portal_call(const SimProcess& portal, const std::string& method,
                         const std::string& path, const std::string& body = "") {
  HttpRequest request;
  request.method = method;
  request.url = portal.url() + path;
  request.body = body;
  if (method == "POST")
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.wait_timeout = std::chrono::seconds(30);
  HttpResponse response = http_exchange(request);
  if (response.status != 200)
    throw std::runtime_error("portal-sim " + path + " answered " + std::to_string(response.status) +
                             ": " + response.body);
  return response;
}

}  // namespace

// For company 101 this gives "key-101", and sim_secret_key gives "secret-101-0123456789abcdef".
// add_companies() spells the same patterns with {id} in place of the number, so both places must
// change together.
std::string sim_api_key(long long company_id) {
  return "key-" + std::to_string(company_id);
}
std::string sim_secret_key(long long company_id) {
  return "secret-" + std::to_string(company_id) + "-0123456789abcdef";
}

// db_ is built from dir_, which works because the class declares dir_ first. admin() needs only
// db_, so the user can be added before portal-sim serves; restart_portal() then makes the first
// start too, with portal_ still null.
SyncSims::SyncSims(std::vector<std::string> tally_args, std::vector<std::string> portal_serve_args)
    : db_(dir_ / "portal.db"), portal_serve_args_(std::move(portal_serve_args)) {
  tally_args.insert(tally_args.begin(), {"--port", "0"});
  tally_ = std::make_unique<SimProcess>(built_program("sim/tally-sim/tally-sim"), tally_args);
  admin({"add-user", "--name", "tester", "--master-key", SIM_MASTER_KEY, "--master-secret",
         SIM_MASTER_SECRET, "--max-companies", "50"});
  restart_portal();
}

// The object of the killed process stays in portal_, so server_url() still answers, with the old
// port, until restart_portal() replaces it.
void SyncSims::kill_portal() {
  portal_->kill_now();
}

void SyncSims::kill_tally() {
  tally_->kill_now();
}

void SyncSims::restart_portal() {
  std::vector<std::string> serve = {"serve", "--db", db_.string(), "--port", "0"};
  serve.insert(serve.end(), portal_serve_args_.begin(), portal_serve_args_.end());
  // Ends the old process before a new one opens the same store: the assignment alone would start
  // the new SimProcess first and destroy the old one afterwards.
  portal_.reset();
  portal_ = std::make_unique<SimProcess>(built_program("sim/portal-sim/portal-sim"), serve);
}

std::string SyncSims::admin(std::vector<std::string> args) const {
  // The command name must stay first, so args may not be empty: {"add-user", "--name", ...}
  // becomes {"add-user", "--db", path, "--name", ...}.
  args.insert(args.begin() + 1, {"--db", db_.string()});
  RunResult result = run_program(built_program("sim/portal-sim/portal-sim"), args, {}, 30);
  if (result.exit_code != 0)
    throw std::runtime_error("portal-sim " + args[0] + " failed: " + result.err);
  return result.out;
}

long long SyncSims::add_company(const std::string& name, long long company_id, bool active) {
  std::vector<std::string> args = {"add-company", "--user", "tester", "--name", name};
  if (company_id != 0)
    args.insert(args.end(), {"--company-id", std::to_string(company_id), "--api-key",
                             sim_api_key(company_id), "--secret-key", sim_secret_key(company_id)});
  if (active) args.push_back("--active");
  const std::string out = admin(args);
  constexpr std::string_view prefix = "company_id=";
  if (!out.starts_with(prefix)) throw std::runtime_error("portal-sim add-company printed " + out);
  // "company_id=101" gives 101. std::stoll stops after the digits, so a line end does no harm, and
  // it throws when no number follows the prefix.
  return std::stoll(out.substr(prefix.size()));
}

void SyncSims::add_companies(const std::vector<std::string>& names, long long first_company_id) {
  const std::filesystem::path list = dir_ / "company-names.txt";
  std::string text;
  // One name per line, so a name must not contain a line break itself.
  for (const std::string& name : names) text += name + "\n";
  write_file(list, text);
  // The keys as sim_api_key and sim_secret_key make them.
  admin({"add-companies", "--user", "tester", "--names-file", list.string(), "--first-company-id",
         std::to_string(first_company_id), "--api-key", "key-{id}", "--secret-key",
         "secret-{id}-0123456789abcdef", "--active"});
}

void SyncSims::delete_company(const std::string& name) {
  admin({"delete-company", "--user", "tester", "--company", name});
}

void SyncSims::rename_company(const std::string& name, const std::string& to) {
  admin({"rename-company", "--user", "tester", "--company", name, "--to", to});
}

void SyncSims::renumber_company(const std::string& name, long long company_id) {
  admin({"renumber-company", "--user", "tester", "--company", name, "--to",
         std::to_string(company_id)});
}

void SyncSims::pending_setup(bool on, const std::string& setup_url) {
  std::vector<std::string> args = {"pending-setup", "--user", "tester", on ? "--on" : "--off"};
  if (!setup_url.empty()) args.insert(args.end(), {"--setup-url", setup_url});
  admin(args);
}

nlohmann::json SyncSims::portal_state() const {
  return nlohmann::json::parse(portal_call(*portal_, "GET", "/control/state").body);
}

nlohmann::json SyncSims::portal_company(const std::string& name) const {
  const nlohmann::json state = portal_state();
  for (const auto& company : state.at("companies"))
    if (company.at("name") == name) return company;
  throw std::runtime_error("portal-sim has no company named " + name + ": " + state.dump());
}

std::map<std::string, std::string> SyncSims::portal_vouchers(const std::string& name) const {
  const nlohmann::json state =
      nlohmann::json::parse(portal_call(*portal_, "GET", "/control/state?vouchers=1").body);
  for (const auto& company : state.at("companies")) {
    if (company.at("name") != name) continue;
    // A GUID listed twice keeps its last entry. An ALTERID that is not a JSON string, such as
    // null, becomes empty text instead of making get<std::string>() throw.
    std::map<std::string, std::string> vouchers;
    for (const auto& v : company.at("voucher_list"))
      vouchers[v.at("guid").get<std::string>()] =
          v.at("alterid").is_string() ? v.at("alterid").get<std::string>() : "";
    return vouchers;
  }
  throw std::runtime_error("portal-sim has no company named " + name);
}

void SyncSims::portal_fault(const Options& params) const {
  portal_call(*portal_, "POST", "/control", form_urlencode(params));
}

std::string SyncSims::tally_control(const std::string& action, const Options& params) const {
  return tally_sim_control(*tally_, action, params);
}

std::string SyncSims::tally_max_alterid(const std::string& name) const {
  const std::map<std::string, std::string> alterids = tally_max_alterids();
  const auto it = alterids.find(name);
  if (it == alterids.end()) throw std::runtime_error("tally-sim has no company named " + name);
  return it->second;
}

// Turns the JSON numbers into decimal text, so that tests can compare them directly with the
// watermark text in config.ini.
std::map<std::string, std::string> SyncSims::tally_max_alterids() const {
  const nlohmann::json state = nlohmann::json::parse(tally_control("state"));
  std::map<std::string, std::string> alterids;
  for (const auto& company : state.at("companies"))
    alterids[company.at("name").get<std::string>()] =
        std::to_string(company.at("max_voucher_alter_id").get<unsigned long long>());
  return alterids;
}

unsigned long long SyncSims::tally_requests(const std::string& collection) const {
  const nlohmann::json counts =
      nlohmann::json::parse(tally_control("state")).at("requests_by_collection");
  // A collection without an entry counts as 0 instead of throwing.
  return counts.value(collection, 0ULL);
}

void SyncSims::write_config(const Options& extra, bool with_master) const {
  Options options = {{"tally_host", tally_->url()}, {"server_url", server_url()}};
  if (with_master)
    options.insert(options.end(),
                   {{"master_key", SIM_MASTER_KEY}, {"master_secret", SIM_MASTER_SECRET}});
  // An extra option replaces a default of the same name in place: {"server_url", x} leaves one
  // server_url line, with x. When extra repeats a name, the last value wins.
  for (const auto& [name, value] : extra) {
    auto same = std::find_if(options.begin(), options.end(),
                             [&](const auto& option) { return option.first == name; });
    if (same != options.end())
      same->second = value;
    else
      options.emplace_back(name, value);
  }
  std::filesystem::create_directories(app_dir());
  // Starts from an empty file, so watermarks stored by an earlier agent run are lost; between runs
  // use set_option(). Names are written as given, so a key must arrive already escaped, as
  // watermark_key() returns it.
  std::ofstream out(config_file(), std::ios::binary | std::ios::trunc);
  out << "[agent]\n";
  for (const auto& [name, value] : options) out << name << " = " << value << "\n";
}

void SyncSims::set_option(const std::string& name, const std::string& value) const {
  Config cfg = load_cfg(config_file());
  cfg.set("agent", name, value);
  save_cfg(cfg, config_file());
}

std::string SyncSims::log_text() const {
  return read_file_if_present(log_file());
}
std::string SyncSims::config_text() const {
  return read_file_if_present(config_file());
}

RunResult SyncSims::run_agent_once() const {
  return run_agent({"--once"}, appdata());
}

}  // namespace orvane::test
