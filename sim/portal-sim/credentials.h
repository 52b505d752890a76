#pragma once
// Fresh upload and master credentials, their comparison, and the time stamps the store writes.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::portal_sim {

// Lower-case hexadecimal text of n bytes from the cryptographic random source.
std::string random_hex(std::size_t n_bytes);

// Compares in time that depends only on the lengths, so a guess learns nothing from timing.
bool constant_time_equal(std::string_view a, std::string_view b);

// The current UTC time as "YYYY-MM-DD HH:MM:SS".
std::string utc_now_text();

}  // namespace orvane::portal_sim
