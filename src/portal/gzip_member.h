#pragma once
// The gzip member of a bundle held in memory, by libdeflate at level 6 into caller-provided room.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvane::payload_steps {

// Room the gzip member of `size` bytes may need.
std::size_t gzip_member_bound(std::size_t size);
// Writes the gzip member of data to out (room: gzip_member_bound) and returns its length.
// Throws std::runtime_error when compression fails.
std::size_t write_gzip_member(std::string_view data, std::uint32_t mtime, char* out);
// Seconds since 1970-01-01 UTC, as the gzip header holds them.
std::uint32_t gzip_mtime_now();

}  // namespace orvane::payload_steps
