/*
 * Finds the proxy for a portal URL and tells the activity log about it. system_proxy_for splits
 * the URL, sends loopback hosts direct, then looks at the environment and, only when no proxy
 * variable is set there, at Windows through a cache shared by its callers. tell_proxy_in_use is a
 * separate step under its own mutex; the log it writes to is held as a plain pointer and must stay
 * alive until set_proxy_log replaces it.
 */
#include "app/http/system_proxy.h"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/http/http_exchange.h"
#include "app/platform/platform_proxy.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto KEEP_ANSWER = std::chrono::minutes(5);

struct UrlParts {
  std::string scheme;
  std::string host;
};

// Both parts stay empty when libcurl cannot parse the URL.
UrlParts parts_of(const std::string& url) {
  UrlParts parts;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return parts;
  const auto get = [&](CURLUPart part) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(handle.get(), part, &text, 0) == CURLUE_OK && text) value = text;
    curl_free(text);
    return value;
  };
  parts.scheme = get(CURLUPART_SCHEME);
  parts.host = get(CURLUPART_HOST);
  return parts;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The variable libcurl takes the proxy of a `scheme` URL from, and its value: <scheme>_proxy
// (for http in lower case only), then all_proxy; empty when none of them is set.
std::pair<std::string, std::string> environment_proxy(const std::string& scheme) {
  const std::string lower = scheme + "_proxy";
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<std::string> names = {lower};
  // libcurl ignores HTTP_PROXY in capitals, because a CGI server fills it from a request's Proxy
  // header.
  if (scheme != "http") names.push_back(upper);
  names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
  for (const std::string& name : names)
    if (std::string value = environment(name.c_str()); !value.empty()) return {name, value};
  return {};
}

bool any_environment_proxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (!environment(name).empty()) return true;
  return false;
}

// The key leaves out port and path, so the first URL asked on a host decides for its others until
// KEEP_ANSWER has passed; an empty choice is kept as well.
ProxyChoice windows_proxy(const std::string& url, const UrlParts& parts) {
  static std::mutex mutex;
  static std::map<std::string, std::pair<Clock::time_point, ProxyChoice>> kept;
  const std::string key = parts.scheme + "://" + parts.host;
  {
    std::lock_guard lock(mutex);
    const auto it = kept.find(key);
    if (it != kept.end() && Clock::now() - it->second.first < KEEP_ANSWER) return it->second.second;
  }
  // The mutex is free while Windows is asked, so a slow PAC script holds up no other host; two
  // threads may ask for the same key at once, and the later answer stays.
  ProxyChoice choice;
  if (const std::optional<ProxySettings> settings = user_proxy_settings())
    choice = choose_windows_proxy(parts.scheme, parts.host, *settings,
                                  [&] { return automatic_proxy_for(url, *settings); });
  std::lock_guard lock(mutex);
  kept[key] = {Clock::now(), choice};
  return choice;
}

std::mutex log_mutex;
ActivityLog* proxy_log = nullptr;
std::string last_told;

}  // namespace

SystemProxy system_proxy_for(const std::string& url) {
  const UrlParts parts = parts_of(url);
  if (is_loopback_host(parts.host)) return {};
  // One variable set for any scheme rules Windows out for all: with only https_proxy set, an http
  // URL gets no proxy here.
  if (any_environment_proxy()) {
    auto [name, value] = environment_proxy(parts.scheme);
    if (value.empty()) return {};
    return {SystemProxy::From::environment, value, "environment variable " + name};
  }
  ProxyChoice choice = windows_proxy(url, parts);
  if (choice.proxy.empty()) return {};
  return {SystemProxy::From::windows, std::move(choice.proxy), std::move(choice.found)};
}

void set_proxy_log(ActivityLog* log) {
  std::lock_guard lock(log_mutex);
  proxy_log = log;
  // Lets a newly set log receive the line even if the previous one already had it.
  last_told.clear();
}

void tell_proxy_in_use(const SystemProxy& proxy) {
  std::lock_guard lock(log_mutex);
  if (proxy.from == SystemProxy::From::none) {
    last_told.clear();  // a proxy that comes back is told again
    return;
  }
  const std::string line =
      "Portal connection through proxy " + url_for_messages(proxy.proxy) + " (" + proxy.found + ")";
  if (!proxy_log || line == last_told) return;
  last_told = line;
  proxy_log->info(line);
}

}  // namespace orvane
