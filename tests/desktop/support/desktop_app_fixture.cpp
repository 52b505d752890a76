#include "desktop/support/desktop_app_fixture.h"

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "app/http_exchange.h"
#include "desktop/support/qt_app.h"
#include "support/file_io.h"
#include "support/tally_sim_control.h"

namespace orvane::test {

DesktopAppTest::~DesktopAppTest() {
  app.reset();  // its workers end before the simulators go
}

void DesktopAppTest::start_sims(std::vector<std::string> tally_args) {
  tally_args.insert(tally_args.begin(), {"--port", "0"});
  tally = std::make_unique<SimProcess>(built_program("sim/tally-sim/tally-sim"), tally_args);
  admin({"add-user", "--name", "tester", "--master-key", DESKTOP_MASTER_KEY, "--master-secret",
         DESKTOP_MASTER_SECRET, "--max-companies", "5"});
  portal = std::make_unique<SimProcess>(
      built_program("sim/portal-sim/portal-sim"),
      std::vector<std::string>{"serve", "--db", (dir / "portal.db").string(), "--port", "0"});
}

std::string DesktopAppTest::admin(std::vector<std::string> args) const {
  args.insert(args.begin() + 1, {"--db", (dir / "portal.db").string()});
  const RunResult result = run_program(built_program("sim/portal-sim/portal-sim"), args, {}, 30);
  EXPECT_EQ(result.exit_code, 0) << args[0] << ": " << result.err;
  return result.out;
}

void DesktopAppTest::add_portal_company(const std::string& name, long long company_id,
                                        bool active) {
  const std::string id = std::to_string(company_id);
  std::vector<std::string> args = {"add-company",
                                   "--user",
                                   "tester",
                                   "--name",
                                   name,
                                   "--company-id",
                                   id,
                                   "--api-key",
                                   "key-" + id,
                                   "--secret-key",
                                   "secret-" + id + "-0123456789"};
  if (active) args.push_back("--active");
  admin(args);
}

void DesktopAppTest::portal_pending_setup(const std::string& setup_url) {
  admin({"pending-setup", "--user", "tester", "--on", "--setup-url", setup_url});
}

void DesktopAppTest::portal_fault(const std::vector<std::pair<std::string, std::string>>& params) {
  std::string body;
  for (const auto& [name, value] : params)
    body += (body.empty() ? "" : "&") + url_encode(name) + "=" + url_encode(value);
  HttpRequest request;
  request.method = "POST";
  request.url = portal->url() + "/control";
  request.body = body;
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  const HttpResponse response = http_exchange(request);
  ASSERT_EQ(response.status, 200) << response.body;
}

std::string DesktopAppTest::tally_max_alterid(const std::string& company) const {
  const nlohmann::json state = nlohmann::json::parse(tally_sim_control(*tally, "state"));
  for (const auto& entry : state.at("companies"))
    if (entry.at("name") == company)
      return std::to_string(entry.at("max_voucher_alter_id").get<unsigned long long>());
  ADD_FAILURE() << "tally-sim has no company " << company;
  return {};
}

void DesktopAppTest::build(const std::string& extra_lines, bool with_sims, bool with_master) {
  std::string text = "[agent]\n";
  if (with_sims && tally) {
    text += "tally_host = " + tally->url() + "\n";
    text += "server_url = " + portal->url() + "/orvane/api/ingest.php\n";
    if (with_master) {
      text += std::string("master_key = ") + DESKTOP_MASTER_KEY + "\n";
      text += std::string("master_secret = ") + DESKTOP_MASTER_SECRET + "\n";
    }
  } else {
    // Nothing listens there: the connect fails at once.
    text += "tally_host = http://127.0.0.1:" + std::to_string(free_loopback_port()) + "\n";
  }
  text += extra_lines;
  write_file(dir / "config.ini", text);
  log = std::make_unique<ActivityLog>(dir / "orvane_agent.log");

  desktop::AppContext context;
  context.config_file = dir / "config.ini";
  context.log_file = dir / "orvane_agent.log";
  context.log = log.get();
  context.logo_folders = {dir / "resources", dir.path()};
  context.now = [this] { return clock.load(); };
  context.screen_height = [] { return 900; };
  context.show_info = [this](const QString& title, const QString& body) {
    std::lock_guard lock(mutex_);
    boxes_.emplace_back(title, body);
  };
  context.open_url = [this](const QUrl& url) { opened_urls.push_back(url); };
  context.sync_pause = [](std::chrono::milliseconds) {};
  context.idle_reset_ms = 400;
  context.log_tap = [this](std::string_view msg, std::string_view tag) {
    std::lock_guard lock(mutex_);
    lines_.push_back({std::string(msg), std::string(tag)});
  };
  app = std::make_unique<desktop::OrvaneApp>(std::move(context));
}

void DesktopAppTest::wait_connected() {
  ASSERT_TRUE(wait_until([this] { return logged_containing("Connected — "); }, 20000))
      << status_text().toStdString();
  process_events();
}

std::string DesktopAppTest::config_value(const std::string& option) const {
  return load_cfg(dir / "config.ini").get("agent", option, "");
}

std::string DesktopAppTest::log_dump() const {
  std::string out;
  for (const LoggedLine& line : logged()) out += "[" + line.tag + "] " + line.msg + "\n";
  return out;
}

std::vector<LoggedLine> DesktopAppTest::logged() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool DesktopAppTest::logged_line(const std::string& msg, const std::string& tag) const {
  for (const LoggedLine& line : logged())
    if (line.msg == msg && line.tag == tag) return true;
  return false;
}

bool DesktopAppTest::logged_containing(const std::string& part) const {
  for (const LoggedLine& line : logged())
    if (line.msg.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::pair<QString, QString>> DesktopAppTest::info_boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

std::vector<QWidget*> DesktopAppTest::entries() const {
  std::vector<QWidget*> found;
  for (QWidget* child :
       app->co_frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child->objectName() == QLatin1String("company_entry")) found.push_back(child);
  // Children are listed in creation order, which is the display order of a render.
  return found;
}

QString DesktopAppTest::status_text() const {
  return app->lbl_status->text();
}

}  // namespace orvane::test
