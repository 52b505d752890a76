#pragma once
// Sealing the payload (AES-256-GCM) and writing it as Base64: on caller-provided memory for a
// payload held at once, and piece by piece, each call appending to `out`, for one too large to
// hold.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orvane {

// SHA-256 of the secret's UTF-8 bytes.
std::array<unsigned char, 32> derive_key(std::string_view secret);
// Standard alphabet, "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

namespace payload_steps {

inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// Writes nonce, ciphertext and tag of the `size` bytes at `in` to out (size + 28 bytes). `in`
// may be out + kNonceSize: the bytes are then sealed in place. Throws std::runtime_error.
void seal_aes_gcm(const char* in, std::size_t size, char* out, std::string_view secret);

std::size_t base64_size(std::size_t size);
void append_base64(std::string& out, std::string_view bytes);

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

}  // namespace payload_steps
}  // namespace orvane
