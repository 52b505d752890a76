// The portal's proxy from each kind of answer Windows gives about the user's proxy settings.
#include "app/http/proxy_choice.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Kind = AutoProxyAnswer::Kind;

struct Case {
  const char* name;
  const char* scheme;
  const char* host;
  ProxySettings settings;
  AutoProxyAnswer automatic;  // what detection or the script would answer
  std::string proxy;          // chosen; empty: direct
  std::string found;
};

TEST(ProxyChoice, FromEachKindOfAnswer) {
  const std::string by_hand = "Windows proxy settings";
  const std::string detected = "Windows proxy settings, detected automatically";
  const std::string script = "Windows proxy settings, script http://wpad.corp/proxy.pac";
  const AutoProxyAnswer none;  // detection found nothing, or the script could not be had
  const Case cases[] = {
      {"nothing set", "https", "portal.example.com", {}, none, "", ""},
      {"one proxy for all",
       "https",
       "portal.example.com",
       {false, "", "proxy.corp:8080", ""},
       none,
       "http://proxy.corp:8080",
       by_hand},
      {"per scheme, https",
       "https",
       "portal.example.com",
       {false, "", "http=web.corp:80;https=secure.corp:443", ""},
       none,
       "http://secure.corp:443",
       by_hand},
      {"per scheme, http",
       "http",
       "portal.example.com",
       {false, "", "http=web.corp:80;https=secure.corp:443", ""},
       none,
       "http://web.corp:80",
       by_hand},
      {"per scheme, none for https",
       "https",
       "portal.example.com",
       {false, "", "http=web.corp:80", ""},
       none,
       "",
       ""},
      {"socks only",
       "https",
       "portal.example.com",
       {false, "", "socks=socks.corp:1080", ""},
       none,
       "socks4://socks.corp:1080",
       by_hand},
      {"bypassed by a wildcard",
       "https",
       "portal.corp.example",
       {false, "", "proxy.corp:8080", "*.corp.example;10.*"},
       none,
       "",
       ""},
      {"bypassed by a wildcard with scheme and port",
       "https",
       "portal.corp.example",
       {false, "", "proxy.corp:8080", "https://*.CORP.example:443"},
       none,
       "",
       ""},
      {"bypassed as a local name",
       "http",
       "tallyserver",
       {false, "", "proxy.corp:8080", "<local>"},
       none,
       "",
       ""},
      {"not bypassed: a dotted name is not local",
       "https",
       "portal.example.com",
       {false, "", "proxy.corp:8080", "<local>; *.corp.example"},
       none,
       "http://proxy.corp:8080",
       by_hand},
      {"this PC never through a proxy",
       "http",
       "127.0.0.1",
       {false, "", "proxy.corp:8080", ""},
       none,
       "",
       ""},
      {"detection finds a proxy",
       "https",
       "portal.example.com",
       {true, "", "", ""},
       {Kind::proxy, "wpad-proxy.corp:3128;second.corp:3128", ""},
       "http://wpad-proxy.corp:3128",
       detected},
      {"the script says direct, over the proxy set by hand",
       "https",
       "portal.example.com",
       {false, "http://wpad.corp/proxy.pac", "proxy.corp:8080", ""},
       {Kind::direct, "", ""},
       "",
       ""},
      {"the script names a proxy",
       "https",
       "portal.example.com",
       {false, "http://wpad.corp/proxy.pac", "", ""},
       {Kind::proxy, "pac-proxy.corp:8080", ""},
       "http://pac-proxy.corp:8080",
       script},
      {"the script's answer with its own bypass",
       "https",
       "portal.example.com",
       {false, "http://wpad.corp/proxy.pac", "", ""},
       {Kind::proxy, "pac-proxy.corp:8080", "portal.example.com"},
       "",
       ""},
      {"detection fails: the proxy set by hand",
       "https",
       "portal.example.com",
       {true, "", "proxy.corp:8080", ""},
       none,
       "http://proxy.corp:8080",
       by_hand},
      {"detection fails and nothing set by hand",
       "https",
       "portal.example.com",
       {true, "", "", ""},
       none,
       "",
       ""},
  };
  for (const Case& c : cases) {
    const ProxyChoice choice =
        choose_windows_proxy(c.scheme, c.host, c.settings, [&] { return c.automatic; });
    EXPECT_EQ(choice.proxy, c.proxy) << c.name;
    EXPECT_EQ(choice.found, c.found) << c.name;
  }
}

TEST(ProxyChoice, DetectionIsAskedOnlyWhenTurnedOnAndNeverForThisPc) {
  int asked = 0;
  const auto ask = [&] { return ++asked, AutoProxyAnswer{Kind::proxy, "p:1", ""}; };
  choose_windows_proxy("https", "portal.example.com", {false, "", "proxy.corp:8080", ""}, ask);
  choose_windows_proxy("https", "localhost", {true, "http://wpad/proxy.pac", "", ""}, ask);
  choose_windows_proxy("https", "[::1]", {true, "", "", ""}, ask);
  EXPECT_EQ(asked, 0);
  choose_windows_proxy("https", "portal.example.com", {true, "", "", ""}, ask);
  EXPECT_EQ(asked, 1);
}

TEST(ProxyChoice, ProxyListsAndBypassEntries) {
  EXPECT_EQ(proxy_for_scheme("", "https"), "");
  EXPECT_EQ(proxy_for_scheme("  a:1 ;b:2", "https"), "http://a:1");
  EXPECT_EQ(proxy_for_scheme("HTTPS=s:1;a:2", "https"), "http://s:1");
  EXPECT_EQ(proxy_for_scheme("ftp=f:21;http=h:80", "https"), "");
  EXPECT_EQ(proxy_for_scheme("https=http://s:1", "https"), "http://s:1");
  EXPECT_EQ(proxy_for_scheme("https=", "https"), "");

  EXPECT_TRUE(bypassed("Portal.Corp.Example", "*.corp.example"));
  EXPECT_TRUE(bypassed("10.1.2.3", "192.168.*, 10.*"));
  EXPECT_TRUE(bypassed("portal.example.com", "portal.example.com:443"));
  EXPECT_FALSE(bypassed("portal.example.com", "*.corp.example;portal.example"));
  EXPECT_FALSE(bypassed("example.com", "*.example.com"));
  EXPECT_FALSE(bypassed("portal.example.com", ""));
}

}  // namespace
}  // namespace orvane
