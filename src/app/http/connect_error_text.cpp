/*
 * Turns a socket error number into a fixed phrase, through a switch picked at compile time because
 * Winsock numbers its errors differently from errno.
 */
#include "app/http/connect_error_text.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#endif

namespace orvane {

std::string connect_error_text(long os_errno) {
#ifdef _WIN32
  switch (os_errno) {
    case WSAECONNREFUSED:
      return "connection refused";
    case WSAETIMEDOUT:
      return "connection timed out";
    case WSAENETUNREACH:
      return "network unreachable";
    case WSAEHOSTUNREACH:
      return "host unreachable";
    case WSAECONNRESET:
      return "connection reset";
    case WSAEADDRNOTAVAIL:
      return "address not available";
    default:
      // Empty makes throw_connect_failed in http_exchange.cpp use libcurl's own text instead, so a
      // number without a phrase still gives a reason.
      return "";
  }
#else
  switch (os_errno) {
    case ECONNREFUSED:
      return "connection refused";
    case ETIMEDOUT:
      return "connection timed out";
    case ENETUNREACH:
      return "network unreachable";
    case EHOSTUNREACH:
      return "host unreachable";
    case ECONNRESET:
      return "connection reset";
    case EADDRNOTAVAIL:
      return "address not available";
    default:
      return "";
  }
#endif
}

}  // namespace orvane
