#pragma once
// What every fuzz target shares: the input as text, parameters taken off its front, and checks
// that abort with a message, so that libFuzzer keeps the input as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orvane::fuzz {

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", condition, file, line);
  std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Takes one byte off the front of the input; 0 when it is empty.
inline unsigned char take_byte(std::string_view& input) {
  if (input.empty()) return 0;
  const auto b = static_cast<unsigned char>(input.front());
  input.remove_prefix(1);
  return b;
}

}  // namespace orvane::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::orvane::fuzz::check_failed(#condition, __FILE__, __LINE__))
