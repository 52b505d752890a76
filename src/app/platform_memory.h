#pragma once
// Hints to the operating system about how a large buffer will be used.
#include <cstddef>

namespace orvane {

// Asks for the fresh, not yet written memory at [data, data + size) to be backed by large pages
// where the system offers them on request: a buffer of hundreds of megabytes that is written
// once then costs a few hundred page faults instead of tens of thousands. Buffers below
// kLargePageBufferMin are left alone (they come from the allocator's heap, reused without new
// faults), as is everything on systems without such a request. Contents are never changed.
void prefer_large_pages(void* data, std::size_t size);

inline constexpr std::size_t kLargePageBufferMin = std::size_t{32} << 20;

}  // namespace orvane
