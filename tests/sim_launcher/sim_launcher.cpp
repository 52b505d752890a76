// sim-launcher: starts and stops the Linux build's simulators for the Windows tests under Wine,
// which cannot manage Linux processes themselves (Wine reports exit code 0 for any Linux program
// and cannot signal one). It listens on loopback and prints "listening on http://127.0.0.1:PORT"
// first; ./run windows hands that address to the tests in ORVANE_SIM_LAUNCHER.
//   POST /start {"program","args"}              -> {"id","port"}   (waits for "listening on")
//   POST /stop {"id"}, POST /kill {"id"}         SIGTERM then SIGKILL, or SIGKILL at once
//   POST /run {"program","args","env","timeout"} -> {"exit_code","out","err"}
// A relative program is one of this build's; Windows paths among the arguments ("C:\...",
// "Z:\...") become the Linux paths of the same files through the Wine prefix's drive links.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/sim_process.h"

namespace {

using orvane::test::SimProcess;

std::filesystem::path wine_prefix() {
  if (const char* p = std::getenv("WINEPREFIX"); p && *p) return p;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/root") / ".wine";
}

// "C:\users\x\Temp\a.db" -> "<prefix>/dosdevices/c:/users/x/Temp/a.db"; a POSIX path whose
// separators Windows code turned into backslashes gets its slashes back.
std::string linux_path(std::string text) {
  const bool drive = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) &&
                     text[1] == ':' && (text[2] == '\\' || text[2] == '/');
  if (!drive && (text.empty() || (text[0] != '/' && text[0] != '\\'))) return text;
  for (char& c : text)
    if (c == '\\') c = '/';
  if (!drive) return text;
  const std::string letter(1, static_cast<char>(std::tolower(static_cast<unsigned char>(text[0]))));
  return (wine_prefix() / "dosdevices" / (letter + ":")).string() + text.substr(2);
}

std::filesystem::path program_path(const std::string& text) {
  const std::string mapped = linux_path(text);
  if (!mapped.empty() && mapped[0] == '/') return mapped;
  return orvane::test::built_program(mapped);
}

std::vector<std::string> linux_args(const nlohmann::json& args) {
  std::vector<std::string> out;
  for (const auto& a : args) out.push_back(linux_path(a.get<std::string>()));
  return out;
}

class Launcher {
 public:
  nlohmann::json start(const nlohmann::json& body) {
    auto sim =
        std::make_unique<SimProcess>(program_path(body.at("program")), linux_args(body.at("args")));
    const int port = sim->port();
    std::lock_guard lock(mutex_);
    const long id = ++last_id_;
    running_[id] = std::move(sim);
    return {{"id", id}, {"port", port}};
  }

  void stop(long id, bool at_once) {
    std::unique_ptr<SimProcess> sim;
    {
      std::lock_guard lock(mutex_);
      auto it = running_.find(id);
      if (it == running_.end()) return;
      sim = std::move(it->second);
      running_.erase(it);
    }
    if (at_once) sim->kill_now();
  }  // the destructor stops what is still running

  void stop_all() {
    std::lock_guard lock(mutex_);
    running_.clear();
  }

 private:
  std::mutex mutex_;
  long last_id_ = 0;
  std::map<long, std::unique_ptr<SimProcess>> running_;
};

nlohmann::json run(const nlohmann::json& body) {
  std::vector<std::string> env;
  for (const auto& e : body.value("env", nlohmann::json::array())) env.push_back(e);
  const orvane::test::RunResult result =
      orvane::test::run_program(program_path(body.at("program")), linux_args(body.at("args")), env,
                                body.value("timeout", 120));
  return {{"exit_code", result.exit_code}, {"out", result.out}, {"err", result.err}};
}

int stop_pipe[2];

void on_stop_signal(int) {
  const char byte = 1;
  (void)!write(stop_pipe[1], &byte, 1);
}

}  // namespace

int main() {
  // SIGTERM and SIGINT end the server's loop so every simulator still held is stopped. A
  // handler rather than a blocked mask: the simulators inherit the mask, not the handler.
  if (pipe(stop_pipe) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  Launcher launcher;
  httplib::Server server;
  auto handle = [](auto&& what) {
    return [what](const httplib::Request& request, httplib::Response& response) {
      try {
        response.set_content(what(nlohmann::json::parse(request.body)).dump(), "application/json");
      } catch (const std::exception& e) {
        response.status = 500;
        response.set_content(e.what(), "text/plain");
      }
    };
  };
  server.Post("/start", handle([&](const nlohmann::json& b) { return launcher.start(b); }));
  server.Post("/stop", handle([&](const nlohmann::json& b) {
                launcher.stop(b.at("id").get<long>(), false);
                return nlohmann::json::object();
              }));
  server.Post("/kill", handle([&](const nlohmann::json& b) {
                launcher.stop(b.at("id").get<long>(), true);
                return nlohmann::json::object();
              }));
  server.Post("/run", handle([](const nlohmann::json& b) { return run(b); }));

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::cerr << "sim-launcher: cannot listen on 127.0.0.1\n";
    return 1;
  }
  std::cout << "listening on http://127.0.0.1:" << port << std::endl;
  std::thread stopper([&] {
    char byte;
    while (read(stop_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    server.stop();
  });
  server.listen_after_bind();
  launcher.stop_all();
  stopper.join();
  return 0;
}
