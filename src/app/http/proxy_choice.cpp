/*
 * Decides from Windows-style proxy settings whether a request goes direct or through a proxy, and
 * which one. Loopback hosts are settled first, then the automatic answer, then the fixed proxy; an
 * empty choice means direct. Both proxy sources pass the same two steps: the host is held against
 * a bypass list, then the entry for the URL's scheme is picked from the proxy list. Nothing here
 * asks the system: the settings and a callback for the automatic answer come from the caller.
 */
#include "app/http/proxy_choice.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace orvane {
namespace {

char lower(char c) {
  // std::tolower is undefined for negative values, which a plain char above 127 can have.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < text.size()) {
    // Without a further separator the part ends at the end of the text. Empty parts are dropped,
    // and the views point into the caller's text.
    const std::size_t end = std::min(text.find_first_of(separators, at), text.size());
    if (end > at) parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// "*" matches any run of characters; both sides already in lower case.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last "*" take one more character and tries again from there. "*.corp" on
      // "a.b.corp" first matches the dot at 1, fails on "b", and succeeds from the dot at 3.
      // Earlier stars never need another try.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A bypass entry without its scheme and port: "https://*.corp:8443" -> "*.corp".
std::string_view entry_host(std::string_view entry) {
  if (const std::size_t scheme = entry.find("://"); scheme != std::string_view::npos)
    entry.remove_prefix(scheme + 3);
  if (entry.starts_with("[")) return entry.substr(0, entry.find(']') + 1);
  // Only a single colon followed by digits counts as a port, so a bare IPv6 address such as "::1"
  // stays whole.
  const std::size_t colon = entry.rfind(':');
  if (colon != std::string_view::npos && entry.find(':') == colon &&
      std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(colon) + 1, entry.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    entry = entry.substr(0, colon);
  return entry;
}

// "host:port" as libcurl's proxy URL; an entry that names its own scheme keeps it.
std::string as_proxy_url(std::string_view address, std::string_view scheme) {
  if (address.find("://") != std::string_view::npos) return std::string(address);
  return std::string(scheme) + "://" + std::string(address);
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  const std::string h = lowered(host);
  return h == "localhost" || h == "::1" || h == "[::1]" || h.starts_with("127.");
}

std::string proxy_for_scheme(std::string_view list, std::string_view scheme) {
  std::string any, socks;
  for (std::string_view entry : split(list, "; \t")) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // An entry without "=" serves every scheme, but only as a fallback: a later entry naming the
      // scheme still wins.
      if (any.empty()) any = as_proxy_url(entry, "http");
      continue;
    }
    const std::string for_scheme = lowered(entry.substr(0, equals));
    const std::string_view address = entry.substr(equals + 1);
    if (address.empty()) continue;
    if (for_scheme == scheme) return as_proxy_url(address, "http");
    if (for_scheme == "socks" && socks.empty()) socks = as_proxy_url(address, "socks4");
  }
  return !any.empty() ? any : socks;
}

bool bypassed(std::string_view host, std::string_view bypass_list) {
  const std::string h = lowered(host);
  for (std::string_view entry : split(bypass_list, ";, \t\r\n")) {
    const std::string e = lowered(entry);
    if (e == "<local>") {
      // Names without a dot count as local, such as "intranet"; the colon test keeps out IPv6
      // addresses, which have no dot either.
      if (h.find('.') == std::string::npos && h.find(':') == std::string::npos) return true;
      continue;
    }
    if (wildcard_match(entry_host(e), h)) return true;
  }
  return false;
}

ProxyChoice choose_windows_proxy(std::string_view scheme, std::string_view host,
                                 const ProxySettings& settings,
                                 const std::function<AutoProxyAnswer()>& ask_automatic) {
  if (is_loopback_host(host)) return {};
  if (settings.auto_detect || !settings.auto_config_url.empty()) {
    const std::string found = settings.auto_config_url.empty()
                                  ? "Windows proxy settings, detected automatically"
                                  : "Windows proxy settings, script " + settings.auto_config_url;
    const AutoProxyAnswer answer = ask_automatic ? ask_automatic() : AutoProxyAnswer{};
    if (answer.kind == AutoProxyAnswer::Kind::direct) return {};
    if (answer.kind == AutoProxyAnswer::Kind::proxy) {
      if (bypassed(host, answer.bypass)) return {};
      std::string proxy = proxy_for_scheme(answer.proxy, scheme);
      if (!proxy.empty()) return {std::move(proxy), found};
      // An automatic answer that names no proxy for this scheme means direct; the fixed proxy is
      // not tried.
      return {};
    }
  }
  // Reached without automatic settings, or when their answer was neither direct nor a proxy.
  if (settings.proxy.empty() || bypassed(host, settings.bypass)) return {};
  std::string proxy = proxy_for_scheme(settings.proxy, scheme);
  if (proxy.empty()) return {};
  return {std::move(proxy), "Windows proxy settings"};
}

}  // namespace orvane
