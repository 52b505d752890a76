/*
 * Picks libcurl's certificate store option for the platform at compile time.
 */
#include "app/platform_tls.h"

#include <curl/curl.h>

namespace orvane {

long platform_tls_options() {
#ifdef _WIN32
  return CURLSSLOPT_NATIVE_CA;
#else
  return 0;
#endif
}

}  // namespace orvane
