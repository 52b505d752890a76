#pragma once
// The one way the platform files report what the system refused.
#include <string>
#include <system_error>

namespace orvane {

// Throws std::system_error for `code` of `category`, saying what failed.
[[noreturn]] inline void fail(int code, const std::error_category& category,
                              const std::string& what) {
  throw std::system_error(code, category, what);
}

}  // namespace orvane
