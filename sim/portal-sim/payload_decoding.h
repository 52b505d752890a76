#pragma once
// Undoing the upload envelope, written apart from the agent's encoder so that a fault shared by
// both cannot hide: strict Base64, AES-256-GCM (nonce | ciphertext | tag) under the SHA-256 of
// the company's secret, and exactly one gzip member.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane::portal_sim {

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Standard alphabet, "=" padding to a multiple of four, no white space; nullopt otherwise.
std::optional<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

std::string sha256(std::string_view bytes);

// nullopt when the input is too short or the tag does not verify.
std::optional<std::string> aes_gcm_open(std::string_view nonce_ct_tag, std::string_view secret);

// Inflates one complete gzip member (header, DEFLATE stream, CRC-32 and length checked) with
// nothing after it; throws DecodeError otherwise.
std::string gunzip_member(std::string_view member);

}  // namespace orvane::portal_sim
