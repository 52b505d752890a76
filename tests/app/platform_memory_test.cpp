#include "app/platform/platform_memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace orvane {
namespace {

// The hint may only change how memory is backed, never what it holds: bytes written before the
// hint (the allocator's own, a string's terminator) and after it must both read back.
TEST(PlatformMemory, LargePageHintKeepsEveryByte) {
  const std::size_t size = kLargePageBufferMin + (3u << 20) + 12345;
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[size + 4096]);
  for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{4095}}) {
    unsigned char* data = buffer.get() + offset;
    data[0] = 0xA5;
    data[size - 1] = 0x5A;
    prefer_large_pages(data, size);
    for (std::size_t i = 1; i + 1 < size; i += 4093) data[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(data[0], 0xA5);
    EXPECT_EQ(data[size - 1], 0x5A);
    for (std::size_t i = 1; i + 1 < size; i += 4093)
      ASSERT_EQ(data[i], static_cast<unsigned char>(i)) << "offset " << offset << ", byte " << i;
  }
  // Small buffers and empty ranges are left alone.
  std::vector<unsigned char> small(100);
  std::iota(small.begin(), small.end(), 0);
  prefer_large_pages(small.data(), small.size());
  prefer_large_pages(nullptr, 0);
  EXPECT_EQ(small[99], 99);
}

}  // namespace
}  // namespace orvane
