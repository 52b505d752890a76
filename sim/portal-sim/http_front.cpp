#include "http_front.h"

#include <httplib.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "connection_drop.h"
#include "stop_signal.h"

namespace orvane::portal_sim {
namespace {

constexpr const char* kRawContentType = "X-Portal-Sim-Content-Type";

// The HTTP library would split a multipart body into its own parts and drop the raw bytes; the
// simulator must see the body exactly as sent, so the type is parked before the body is read.
httplib::Server::HandlerResponse keep_raw_body(const httplib::Request& req, httplib::Response&) {
  auto& request = const_cast<httplib::Request&>(req);
  std::string type = request.get_header_value("Content-Type");
  request.headers.erase("Content-Type");
  request.headers.emplace(kRawContentType, type);
  request.headers.emplace("Content-Type", "application/octet-stream");
  return httplib::Server::HandlerResponse::Unhandled;
}

SimRequest to_sim_request(const httplib::Request& req) {
  SimRequest request;
  request.content_type = req.get_header_value(kRawContentType);
  request.body = req.body;
  for (const auto& [name, value] : req.params) request.query[name] = value;
  return request;
}

void deliver(const httplib::Request& req, const SimResponse& answer, httplib::Response& res) {
  switch (answer.delivery) {
    case SimResponse::Delivery::close:
      if (shut_connection(req.local_port, req.remote_port)) return;
      res.status = 500;
      res.set_content(json_text({{"ok", false}, {"error", "Cannot drop the connection"}}),
                      "application/json");
      return;
    case SimResponse::Delivery::truncate:
      res.status = answer.status;
      res.set_content_provider(
          answer.body.size(), answer.content_type,
          [body = answer.body](std::size_t, std::size_t, httplib::DataSink& sink) {
            sink.write(body.data(), body.size() / 2);
            return false;  // ends the connection with the reply half sent
          });
      return;
    case SimResponse::Delivery::normal:
      res.status = answer.status;
      res.set_content(answer.body, answer.content_type);
      return;
  }
}

// Replies the HTTP library makes itself (unknown path, a POST without a length) are JSON objects
// too, as every reply of the portal is.
httplib::Server::HandlerResponse json_error_body(const httplib::Request&, httplib::Response& res) {
  if (!res.body.empty() || res.has_header("Content-Length"))
    return httplib::Server::HandlerResponse::Unhandled;
  res.set_content(json_text({{"ok", false}, {"error", "HTTP " + std::to_string(res.status)}}),
                  "application/json");
  return httplib::Server::HandlerResponse::Handled;
}

using ServiceCall = SimResponse (PortalService::*)(const SimRequest&);

void route(httplib::Server& server, bool post, const std::string& path, PortalService& service,
           ServiceCall call) {
  auto handler = [&service, call](const httplib::Request& req, httplib::Response& res) {
    deliver(req, (service.*call)(to_sim_request(req)), res);
  };
  if (post)
    server.Post(path, handler);
  else
    server.Get(path, handler);
}

}  // namespace

int serve(PortalService& service, FaultPlan& faults, const ServeOptions& options,
          std::ostream& out) {
  StopSignal stop;  // before the server's threads exist, so they never receive the signal
  httplib::Server server;
  server.set_pre_routing_handler(keep_raw_body);
  server.set_error_handler(httplib::Server::HandlerWithResponse(json_error_body));
  route(server, true, "/orvane/api/ingest.php", service, &PortalService::ingest);
  route(server, true, "/orvane/api/agent_companies.php", service, &PortalService::companies);
  route(server, false, "/orvane/api/debug.php", service, &PortalService::debug);
  route(server, true, "/control", service, &PortalService::control);
  route(server, false, "/control/state", service, &PortalService::state);

  int port = options.port == 0
                 ? server.bind_to_any_port(options.host)
                 : (server.bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    std::cerr << "portal-sim: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  out << "listening on http://" << options.host << ":" << port << std::endl;

  std::atomic<bool> stopping = false;
  std::atomic<bool> listen_failed = false;
  std::thread listener([&] {
    bool served = server.listen_after_bind();
    if (!stopping) {
      listen_failed = !served;
      stop.raise();
    }
  });
  stop.wait();
  stopping = true;
  faults.stop_stalls();  // a stalled handler would otherwise hold the shutdown
  server.stop();
  listener.join();
  return listen_failed ? 1 : 0;
}

}  // namespace orvane::portal_sim
