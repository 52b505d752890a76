#pragma once
// The payload steps on whole strings: what an upload does in place in one buffer, done one step
// at a time, so that the tests can look at each step's output and compare the in-place result
// with it.
#include <cstdint>
#include <string>
#include <string_view>

#include "portal/upload_envelope.h"

namespace orvane::test {

// One gzip member: the ten-byte header (mtime = now), raw DEFLATE at level 6, CRC-32 and ISIZE.
std::string compress_data(std::string_view data);
std::string compress_data(std::string_view data, std::uint32_t mtime);
// Nonce (12 fresh random bytes), ciphertext and tag (16 bytes), Base64-encoded: the payload.
std::string encrypt_aes_gcm(std::string_view data, std::string_view secret);
// The same bytes before Base64.
std::string encrypt_aes_gcm_bytes(std::string_view data, std::string_view secret);
// The multipart/form-data body with every value written as it is.
std::string multipart_body(std::string_view boundary, const FormFieldViews& fields);

}  // namespace orvane::test
