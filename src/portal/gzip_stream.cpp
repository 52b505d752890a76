// The gzip member of a bundle too large to hold: zlib's deflate keeps a window of 32 KB and
// compresses piece by piece, where libdeflate needs the whole input at once.
#include "portal/gzip_stream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "portal/payload_steps.h"

namespace orvane::payload_steps {
namespace {

constexpr int kCompressionLevel = 6;
constexpr int kMemLevel = 8;  // zlib's default
// Input is handed to deflate in slices that its counters (uInt) hold.
constexpr std::size_t kSlice = std::size_t{1} << 30;

void append_le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

struct GzipStream::State {
  z_stream zs{};
  bool started = false;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;  // modulo 2^32, as the trailer holds it

  // Runs deflate over `in` (flush as given) until it has taken all of it and, for Z_FINISH, ended
  // the stream, appending its output to `out`.
  void run(std::string_view in, int flush, std::string& out) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    for (;;) {
      // deflateBound of the input still waiting is room for everything it can give now.
      const std::size_t room = std::max<std::size_t>(deflateBound(&zs, zs.avail_in), 64);
      const std::size_t at = out.size();
      out.resize(at + room);
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + at);
      zs.avail_out = static_cast<uInt>(room);
      const int rc = deflate(&zs, flush);
      out.resize(at + room - zs.avail_out);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("compression failed");
      if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out != 0) return;
    }
  }
};

GzipStream::GzipStream(std::uint32_t mtime, std::string& out) : state_(std::make_unique<State>()) {
  // Raw DEFLATE (negative window bits): the header and the trailer are written here, byte for
  // byte as write_gzip_member writes them.
  if (deflateInit2(&state_->zs, kCompressionLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("compression failed: zlib could not start");
  state_->started = true;
  out.append("\x1f\x8b\x08\x00", 4);
  append_le32(out, mtime);
  out.append("\x00\xff", 2);
}

GzipStream::~GzipStream() {
  if (state_->started) deflateEnd(&state_->zs);
}

void GzipStream::add(std::string_view bytes, std::string& out) {
  state_->crc = libdeflate_crc32(state_->crc, bytes.data(), bytes.size());
  state_->size += static_cast<std::uint32_t>(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += kSlice)
    state_->run(bytes.substr(at, kSlice), Z_NO_FLUSH, out);
}

void GzipStream::finish(std::string& out) {
  state_->run({}, Z_FINISH, out);
  append_le32(out, state_->crc);
  append_le32(out, state_->size);
}

}  // namespace orvane::payload_steps
