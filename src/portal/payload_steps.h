#pragma once
// The steps of the payload on caller-provided memory, so that an upload can be sealed in place
// and encoded straight into its body (see build_upload_body).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "portal/upload_envelope.h"

namespace orvane::payload_steps {

inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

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

// The multipart/form-data body, into `body` (its earlier text is dropped, its room kept): parts
// joined by CR LF, the closing delimiter with nothing after. A field whose value is the view
// `slot` gets the Base64 of `payload` as its value; with no slot every value is written as is.
void write_multipart_body(std::string& body, std::string_view boundary,
                          const FormFieldViews& fields, const char* slot, std::string_view payload);

}  // namespace orvane::payload_steps
