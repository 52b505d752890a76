#pragma once
// tally-sim and portal-sim side by side on loopback, a portal user with companies, and a data
// folder with config.ini for the agent: the setting of the sync engine's end-to-end tests.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvane::test {

inline constexpr const char* SIM_MASTER_KEY = "mk-test";
inline constexpr const char* SIM_MASTER_SECRET = "ms-test";

using Options = std::vector<std::pair<std::string, std::string>>;

class SyncSims {
 public:
  // Starts tally-sim with the arguments (after "--port 0") and portal-sim with a store file
  // and the extra serve arguments; adds the user "tester" with SIM_MASTER_KEY/SECRET.
  explicit SyncSims(std::vector<std::string> tally_args,
                    std::vector<std::string> portal_serve_args = {});

  const SimProcess& tally() const { return *tally_; }
  const SimProcess& portal() const { return *portal_; }
  std::string server_url() const { return portal_->url() + "/orvane/api/ingest.php"; }

  // Admin commands of portal-sim against the running store; throw when they fail.
  // Adds a company of the user with the upload credentials sim_api_key/sim_secret_key and
  // returns its company_id. With company_id 0 the portal picks a new one and makes the
  // credentials up (the agent gets them from the registry's list).
  long long add_company(const std::string& name, long long company_id, bool active = true);
  // Many active companies at once (one portal-sim command), with company_ids from
  // first_company_id on and the upload credentials sim_api_key/sim_secret_key.
  void add_companies(const std::vector<std::string>& names, long long first_company_id);
  // Deletes the user's company with its vouchers and bundles, as deleting it on the portal does.
  void delete_company(const std::string& name);
  // The company under another name, or another company_id (keeping its vouchers and upload
  // credentials), as an administrator's change on the portal does.
  void rename_company(const std::string& name, const std::string& to);
  void renumber_company(const std::string& name, long long company_id);
  void pending_setup(bool on, const std::string& setup_url = "");
  nlohmann::json portal_state() const;                           // GET /control/state
  nlohmann::json portal_company(const std::string& name) const;  // one of its companies
  // The company's stored vouchers: GUID to ALTERID text (empty when it came without one).
  std::map<std::string, std::string> portal_vouchers(const std::string& name) const;
  // SIGKILL portal-sim; restart_portal() serves the same store again on a new port (update
  // server_url in config.ini with set_option).
  void kill_portal();
  void kill_tally();  // SIGKILL tally-sim: Tally gone
  void restart_portal();
  // POST /control with the fault's parameters, e.g. {{"fault","status"},{"nth","4"}}.
  void portal_fault(const Options& params) const;
  std::string tally_control(const std::string& action, const Options& params = {}) const;
  // The highest voucher ALTERID tally-sim holds for the company, as decimal text.
  std::string tally_max_alterid(const std::string& name) const;
  // The same for every company, from one look at tally-sim's state: company name to ALTERID.
  std::map<std::string, std::string> tally_max_alterids() const;
  // How many export requests for the collection (its ID, e.g. "OVCoVch") tally-sim has had.
  unsigned long long tally_requests(const std::string& collection) const;

  // The agent's data folder: APPDATA is dir/appdata, so config.ini is in appdata/Orvane.
  std::filesystem::path appdata() const { return dir_ / "appdata"; }
  std::filesystem::path app_dir() const { return appdata() / "Orvane"; }
  std::filesystem::path config_file() const { return app_dir() / "config.ini"; }
  std::filesystem::path log_file() const { return app_dir() / "orvane_agent.log"; }
  // Writes section [agent] with tally_host and server_url of the simulators, the registry
  // identity (unless `with_master` is false) and the given options.
  void write_config(const Options& extra = {}, bool with_master = true) const;
  // Sets one option of section [agent] in config.ini as it stands, keeping everything else.
  void set_option(const std::string& name, const std::string& value) const;
  std::string log_text() const;
  std::string config_text() const;
  // Runs build/orvane-agent --once with APPDATA set.
  RunResult run_agent_once() const;

 private:
  std::string admin(std::vector<std::string> args) const;

  TempDir dir_;
  std::filesystem::path db_;
  std::vector<std::string> portal_serve_args_;
  std::unique_ptr<SimProcess> tally_;
  std::unique_ptr<SimProcess> portal_;
};

// The company's upload credentials as add_company derives them.
std::string sim_api_key(long long company_id);
std::string sim_secret_key(long long company_id);

}  // namespace orvane::test
