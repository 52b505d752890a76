#pragma once
// How HTTPS checks the portal's certificate where the platforms differ.

namespace orvane {

// libcurl's CURLOPT_SSL_OPTIONS for this platform. Windows (Schannel, the system's certificate
// store): the revocation check counts only when the revocation server answers. Behind company
// firewalls and TLS-inspecting proxies it often cannot be reached, and a hard failure would
// stop every upload; a certificate the server answers is revoked is still refused. Elsewhere
// libcurl's own default (0).
long platform_tls_options();

}  // namespace orvane
