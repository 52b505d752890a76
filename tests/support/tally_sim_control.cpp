#include "support/tally_sim_control.h"

#include <stdexcept>

#include "app/http_exchange.h"

namespace orvane::test {

std::string url_encode(const std::string& text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    }
  }
  return out;
}

std::string tally_sim_control(const SimProcess& sim, const std::string& action,
                              const std::vector<std::pair<std::string, std::string>>& params) {
  HttpRequest request;
  request.method = "POST";
  request.url = sim.url() + "/control?action=" + url_encode(action);
  for (const auto& [name, value] : params) request.url += "&" + name + "=" + url_encode(value);
  request.wait_timeout = std::chrono::seconds(30);
  HttpResponse response = http_exchange(request);
  if (response.status != 200)
    throw std::runtime_error("tally-sim refused " + action + ": " + response.body);
  return response.body;
}

}  // namespace orvane::test
