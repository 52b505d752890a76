#pragma once
// Which proxy a request to the portal takes on Windows, from what Windows answers about the
// user's proxy settings: the choice alone, without asking Windows, so that every kind of answer
// can be tried anywhere. libcurl reads only the *_proxy environment variables; a PC whose proxy
// is set in Windows (by hand, by automatic detection or by a PAC script) needs this.
#include <functional>
#include <string>
#include <string_view>

namespace orvane {

// The user's proxy settings as WinHttpGetIEProxyConfigForCurrentUser gives them.
struct ProxySettings {
  bool auto_detect = false;     // "Automatically detect settings" (WPAD)
  std::string auto_config_url;  // "Use setup script": the PAC script's address
  std::string proxy;            // "host:port", "http=host:port;https=host:port", …
  std::string bypass;           // "*.corp.example;10.*;<local>"
};

// What WinHttpGetProxyForUrl answers for one URL by detection or the PAC script.
struct AutoProxyAnswer {
  enum class Kind { failed, direct, proxy } kind = Kind::failed;
  std::string proxy;   // Kind::proxy: the proxies to try, "host:port;host2:port"
  std::string bypass;  // hosts that go direct all the same
};

struct ProxyChoice {
  std::string proxy;  // for libcurl ("http://host:port", "socks4://host:port"); empty: none
  std::string found;  // where it came from, for the log; empty when there is none
};

// The entry of a WinINet proxy list that serves `scheme` ("http" or "https"), as a proxy URL
// for libcurl; empty when the list names none for it. Entries are separated by ";" or blanks: a
// "scheme=host:port" entry serves that scheme only ("socks=" every scheme, when no entry of its
// own is given), a plain "host:port" every one.
std::string proxy_for_scheme(std::string_view list, std::string_view scheme);

// Whether `host` matches the bypass list: entries separated by ";", "," or blanks, "*" matching
// any run of characters, letter case ignored, a scheme or port in an entry ignored; "<local>"
// matches a host name without a dot.
bool bypassed(std::string_view host, std::string_view bypass_list);

// The proxy for a URL of `scheme` on `host` under these settings. Detection and the PAC script
// come first (`ask_automatic` is called only when one is set); when they find nothing, the
// proxy set by hand applies, unless the host is on its bypass list. An address on this PC
// (localhost, 127.x.x.x, ::1) never takes a proxy.
ProxyChoice choose_windows_proxy(std::string_view scheme, std::string_view host,
                                 const ProxySettings& settings,
                                 const std::function<AutoProxyAnswer()>& ask_automatic);

// localhost, 127.0.0.0/8 or ::1 (with or without its brackets).
bool is_loopback_host(std::string_view host);

}  // namespace orvane
