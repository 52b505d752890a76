#pragma once
// The steps of the payload on caller-provided memory, so that an upload can be sealed in place
// and encoded straight into its body (see build_upload_body).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/http_exchange.h"
#include "portal/upload_envelope.h"

namespace orvane::payload_steps {

inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// The bundle's members up to the opening quote of its xml text, and what follows that text.
void append_bundle_head(std::string& out, std::string_view user_id, std::string_view data_type,
                        std::chrono::system_clock::time_point now);
inline constexpr std::string_view kBundleTail = "\"}";

// Room the gzip member of `size` bytes may need.
std::size_t gzip_member_bound(std::size_t size);
// Writes the gzip member of data to out (room: gzip_member_bound) and returns its length.
// Throws std::runtime_error when compression fails.
std::size_t write_gzip_member(std::string_view data, std::uint32_t mtime, char* out);
// Seconds since 1970-01-01 UTC, as the gzip header holds them.
std::uint32_t gzip_mtime_now();

// Writes nonce, ciphertext and tag of the `size` bytes at `in` to out (size + 28 bytes). `in`
// may be out + kNonceSize: the bytes are then sealed in place. Throws std::runtime_error.
void seal_aes_gcm(const char* in, std::size_t size, char* out, std::string_view secret);

std::size_t base64_size(std::size_t size);
void append_base64(std::string& out, std::string_view bytes);

// The same steps for a payload that arrives in pieces, each appending what it makes to `out`:
// the upload of a reply too large to hold is built through them into a file.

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

// AES-256-GCM as seal_aes_gcm: the nonce first, the ciphertext piece by piece, the tag last.
// Throws std::runtime_error.
class GcmStream {
 public:
  explicit GcmStream(std::string_view secret, std::string& out);  // appends the nonce
  ~GcmStream();
  GcmStream(const GcmStream&) = delete;
  GcmStream& operator=(const GcmStream&) = delete;
  void add(std::string_view bytes, std::string& out);
  void finish(std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Base64 as append_base64, of bytes that arrive in pieces cut anywhere.
class Base64Stream {
 public:
  void add(std::string_view bytes, std::string& out);
  void finish(std::string& out);

 private:
  char held_[3] = {};
  std::size_t held_size_ = 0;
};

// The multipart/form-data body, into `body` (its earlier text is dropped, its room kept): parts
// joined by CR LF, the closing delimiter with nothing after. A field whose value is the view
// `slot` gets the Base64 of `payload` as its value; with no slot every value is written as is.
void write_multipart_body(std::string& body, std::string_view boundary,
                          const FormFieldViews& fields, const char* slot, std::string_view payload);
// The same body around the value of the field whose value is the view `slot`: the text before
// that value into `head`, the text after it into `tail`. False when no field has it (all of the
// body is then in `head`).
bool write_multipart_frame(std::string& head, std::string& tail, std::string_view boundary,
                           const FormFieldViews& fields, const char* slot);
// The POST of an upload body of `body_size` bytes with the boundary: headers and waits; the
// body is the caller's to set.
HttpRequest upload_request(const std::string& server_url, std::string_view boundary,
                           std::uint64_t body_size);

}  // namespace orvane::payload_steps
