#pragma once
// The user's proxy settings where the system keeps them of its own: Windows (WinHTTP). POSIX
// keeps none beyond the *_proxy environment variables, which libcurl reads itself.
#include <optional>
#include <string>

#include "app/http/proxy_choice.h"

namespace orvane {

// The current user's proxy settings (Internet Options, or Settings → Network → Proxy); nullopt
// where the system has none of its own or cannot tell.
std::optional<ProxySettings> user_proxy_settings();

// What automatic detection or the PAC script of `settings` answers for `url`. Waits at most a
// few seconds for a script or detection that does not answer (Kind::failed then).
AutoProxyAnswer automatic_proxy_for(const std::string& url, const ProxySettings& settings);

}  // namespace orvane
