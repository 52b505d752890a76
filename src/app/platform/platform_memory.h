#pragma once
// Hints to the operating system about how large buffers will be used.
#include <cstddef>

namespace orvane {

// Asks for the fresh, not yet written memory at [data, data + size) to be backed by large pages
// where the system offers them on request: a buffer of hundreds of megabytes that is written
// once then costs a few hundred page faults instead of tens of thousands. Buffers below
// kLargePageBufferMin are left alone (they come from the allocator's heap, reused without new
// faults), as is everything on systems without such a request. Contents are never changed.
void prefer_large_pages(void* data, std::size_t size);

inline constexpr std::size_t kLargePageBufferMin = std::size_t{32} << 20;

// Called first thing in the process. glibc: every block of 4 MB or more is mapped on its own
// and unmapped when freed. By default glibc raises that limit to the largest block freed so far
// (up to 32 MB) and then keeps up to twice as much free heap unreturned: after the ledger list,
// the buffers of the stock list's export (the reply held before it spools, libcurl's 10 MB
// buffer) came on top of what stayed resident, about 30 MB of peak RSS. Elsewhere: nothing.
void return_large_blocks_at_once();

}  // namespace orvane
