#pragma once
// Where HTTPS finds the certificate authorities it trusts.

namespace orvane {

// libcurl's CURLOPT_SSL_OPTIONS for this platform: on Windows the system's certificate store
// (a libcurl built on OpenSSL has no CA bundle there); elsewhere libcurl's own default.
long platform_tls_options();

}  // namespace orvane
