/*
 * Picks libcurl's certificate-check option bits for the platform at compile time.
 */
#include "app/platform/platform_tls.h"

#include <curl/curl.h>

namespace orvane {

long platform_tls_options() {
#ifdef _WIN32
  return CURLSSLOPT_REVOKE_BEST_EFFORT;
#else
  return 0;
#endif
}

}  // namespace orvane
