/*
 * On Windows, reads the user's proxy settings through WinHTTP and has WinHTTP work out, from such
 * settings, which proxy a URL gets by detection or a PAC script. Texts change between WinHTTP's
 * UTF-16 and the program's UTF-8 on the way, and those WinHTTP allocates are freed as they are
 * converted. On other systems both functions return at once without asking anything.
 */
#include "app/platform/platform_proxy.h"

#ifdef _WIN32
#include <windows.h>
// These build on windows.h.
#include <winhttp.h>
#endif

namespace orvane {

#ifdef _WIN32

namespace {

// Each wait of a PAC script's download or of detection.
constexpr int AUTO_PROXY_WAIT_MS = 5000;

std::string utf8(const wchar_t* text) {
  if (!text || !*text) return {};
  // With -1 as the length the count includes the closing null: "abc" gives 4, so the string gets 3
  // characters and the second call writes its null onto the string's own terminator. 0 is a failed
  // conversion and 1 an empty text; both end as an empty string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring out(static_cast<std::size_t>(n - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  return out;
}

// WinHTTP hands out its texts for the caller to free.
std::string take(LPWSTR text) {
  std::string out = utf8(text);
  if (text) GlobalFree(text);
  return out;
}

}  // namespace

std::optional<ProxySettings> user_proxy_settings() {
  // Zeroed first, so a setting the user has not made stays a null pointer, which take() turns into
  // an empty string.
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  ProxySettings settings;
  settings.auto_detect = config.fAutoDetect != FALSE;
  settings.auto_config_url = take(config.lpszAutoConfigUrl);
  settings.proxy = take(config.lpszProxy);
  settings.bypass = take(config.lpszProxyBypass);
  return settings;
}

AutoProxyAnswer automatic_proxy_for(const std::string& url, const ProxySettings& settings) {
  HINTERNET session = WinHttpOpen(L"Orvane Agent", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return {};
  WinHttpSetTimeouts(session, AUTO_PROXY_WAIT_MS, AUTO_PROXY_WAIT_MS, AUTO_PROXY_WAIT_MS,
                     AUTO_PROXY_WAIT_MS);
  // Must live until WinHttpGetProxyForUrl returns, since the options hold only a pointer into it.
  const std::wstring script = wide(settings.auto_config_url);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (settings.auto_detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  }
  // A script on a server that asks who is there gets the user's own Windows logon.
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  // Stays as constructed when the call below fails, which is how a failed lookup reaches the
  // caller.
  AutoProxyAnswer answer;
  if (WinHttpGetProxyForUrl(session, wide(url).c_str(), &options, &info)) {
    answer.proxy = take(info.lpszProxy);
    answer.bypass = take(info.lpszProxyBypass);
    // A named proxy with an empty text counts as direct, so Kind::proxy always comes with a proxy
    // to use.
    answer.kind = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !answer.proxy.empty()
                      ? AutoProxyAnswer::Kind::proxy
                      : AutoProxyAnswer::Kind::direct;
  }
  WinHttpCloseHandle(session);
  return answer;
}

#else

std::optional<ProxySettings> user_proxy_settings() {
  return std::nullopt;
}

AutoProxyAnswer automatic_proxy_for(const std::string&, const ProxySettings&) {
  return {};
}

#endif

}  // namespace orvane
