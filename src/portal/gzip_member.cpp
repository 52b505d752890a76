/*
 * Packs a bundle held in memory into a gzip member: a fixed header, raw deflate data from
 * libdeflate, then a trailer with CRC and length. A caller asks gzip_member_bound for the room,
 * provides it and passes it to write_gzip_member. Both borrow a compressor from a mutex-guarded
 * pool for the length of the call, so no two threads share one at a time.
 */
#include "portal/gzip_member.h"

#include <libdeflate.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "portal/payload_steps.h"
#include "portal/upload_envelope.h"

namespace orvane {
namespace {

constexpr int kCompressionLevel = 6;
constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kTrailerSize = 8;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using OwnedCompressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// Allocating a compressor costs far more than small uploads, so used ones wait here for the next
// upload of any thread. Not one per thread: a thread_local with a destructor crashes at thread
// exit in MinGW-w64's static runtime, where the upload workers run.
class CompressorPool {
 public:
  OwnedCompressor take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        OwnedCompressor compressor = std::move(idle_.back());
        idle_.pop_back();
        return compressor;
      }
    }
    // Allocated after the lock is released, so a slow allocation holds up no other thread. The
    // pool never shrinks: it keeps as many compressors as were once in use together.
    OwnedCompressor compressor{libdeflate_alloc_compressor(kCompressionLevel)};
    if (!compressor) throw std::bad_alloc();
    return compressor;
  }
  void give_back(OwnedCompressor compressor) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(compressor));
  }

 private:
  std::mutex mutex_;
  std::vector<OwnedCompressor> idle_;
};

CompressorPool& compressor_pool() {
  static CompressorPool pool;
  return pool;
}

// A compressor of the pool for one call.
class CompressorLease {
 public:
  CompressorLease() : compressor_(compressor_pool().take()) {}
  // Runs on exceptions as well, so a failed compression still returns its compressor.
  ~CompressorLease() { compressor_pool().give_back(std::move(compressor_)); }
  CompressorLease(const CompressorLease&) = delete;
  CompressorLease& operator=(const CompressorLease&) = delete;
  libdeflate_compressor* get() const { return compressor_.get(); }

 private:
  OwnedCompressor compressor_;
};

void put_le32(char* p, std::uint32_t v) {
  // Lowest byte first, whatever the machine's order: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

namespace payload_steps {

std::size_t gzip_member_bound(std::size_t size) {
  const CompressorLease compressor;
  // The bound from one pooled compressor holds for the others, since all are allocated at the same
  // level.
  return kHeaderSize + libdeflate_deflate_compress_bound(compressor.get(), size) + kTrailerSize;
}

std::size_t write_gzip_member(std::string_view data, std::uint32_t mtime, char* out) {
  const CompressorLease compressor;
  // Room for the deflate data alone; gzip_member_bound adds header and trailer on top.
  const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), data.size());
  const char header[kHeaderSize] = {'\x1f', '\x8b', '\x08', '\x00', 0, 0, 0, 0, '\x00', '\xff'};
  std::memcpy(out, header, kHeaderSize);
  put_le32(out + 4, mtime);
  const std::size_t deflated = libdeflate_deflate_compress(compressor.get(), data.data(),
                                                           data.size(), out + kHeaderSize, bound);
  // libdeflate returns 0 when the result does not fit the room given.
  if (deflated == 0) throw std::runtime_error("compression failed");
  char* trailer = out + kHeaderSize + deflated;
  put_le32(trailer, libdeflate_crc32(0, data.data(), data.size()));
  // The length is kept modulo 2^32: 4294967301 bytes are stored as 5.
  put_le32(trailer + 4, static_cast<std::uint32_t>(data.size()));
  return kHeaderSize + deflated + kTrailerSize;
}

std::uint32_t gzip_mtime_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace payload_steps

}  // namespace orvane
