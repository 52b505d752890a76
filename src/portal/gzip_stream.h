#pragma once
// The gzip member of a bundle too large to hold, made piece by piece, each call appending what it
// makes to `out`: the upload of such a reply is built through it into a file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::payload_steps {

// One gzip member (header and trailer as write_gzip_member writes them) of the bytes added, by
// zlib's deflate at level 6. Throws std::runtime_error when compression fails.
class GzipStream {
 public:
  GzipStream(std::uint32_t mtime, std::string& out);  // appends the header
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;
  void add(std::string_view bytes, std::string& out);
  void finish(std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane::payload_steps
