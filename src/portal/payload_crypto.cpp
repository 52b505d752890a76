/*
 * Encrypts bytes with AES-256-GCM under a key hashed from a secret, and turns bytes into Base64
 * text. Each has a one-shot form and a streaming form with the same layout: nonce, ciphertext and
 * tag for the cipher, padded groups of four characters for Base64. Constructing a GcmStream writes
 * the nonce; add then extends the ciphertext, and one finish ends it with the tag. Base64Stream
 * takes add and finish in the same order and carries unfinished groups between calls, so the
 * pieces it gets may have any length. OpenSSL failures leave as std::runtime_error through
 * crypto_failure.
 */
#include "portal/payload_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "portal/payload_steps.h"
#include "portal/upload_envelope.h"

namespace orvane {
namespace {

// Base64 characters are stored four at a time as little-endian words.
static_assert(std::endian::native == std::endian::little);

using payload_steps::kNonceSize;
using payload_steps::kTagSize;
// EVP takes int lengths; bigger inputs go through in slices.
constexpr std::size_t kSliceSize = std::size_t{1} << 30;

// Lets unique_ptr release the context on the paths that throw as well as on return.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

[[noreturn]] void crypto_failure(const char* what) {
  throw std::runtime_error(std::string("encryption failed: ") + what);
}

const auto* as_bytes(const char* p) {
  return reinterpret_cast<const unsigned char*>(p);
}
auto* as_bytes(char* p) {
  return reinterpret_cast<unsigned char*>(p);
}

}  // namespace

// The digest is 32 bytes, exactly the key length of AES-256, so it serves as the key unchanged. An
// empty secret still yields a key.
std::array<unsigned char, 32> derive_key(std::string_view secret) {
  std::array<unsigned char, 32> key{};
  unsigned int len = 0;
  if (EVP_Digest(secret.data(), secret.size(), key.data(), &len, EVP_sha256(), nullptr) != 1 ||
      len != key.size())
    crypto_failure("SHA-256");
  return key;
}

namespace payload_steps {

// With size 0 the loop is skipped and the result is just nonce and tag, 28 bytes. The nonce fills
// the 12 bytes before the ciphertext, so writing it leaves input that starts at out + kNonceSize
// intact.
void seal_aes_gcm(const char* in, std::size_t size, char* out, std::string_view secret) {
  const auto key = derive_key(secret);
  unsigned char* nonce = as_bytes(out);
  // RAND_bytes draws from OpenSSL's thread-safe CSPRNG: a fresh nonce for every upload.
  if (RAND_bytes(nonce, kNonceSize) != 1) crypto_failure("no random nonce");

  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
  // The order matters: the cipher is chosen first, then the nonce length, and the key and nonce
  // come last because the nonce is read at the length set by then.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1)
    crypto_failure("AES-256-GCM set-up");

  // Counter mode: each ciphertext byte replaces its own plaintext byte, so in place is safe.
  unsigned char* cipher = nonce + kNonceSize;
  std::size_t done = 0;
  while (done < size) {
    const std::size_t slice = std::min(kSliceSize, size - done);
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), cipher + done, &written, as_bytes(in + done),
                          static_cast<int>(slice)) != 1 ||
        static_cast<std::size_t>(written) != slice)
      crypto_failure("AES-256-GCM");
    done += slice;
  }
  int final_len = 0;
  // GCM has no padding, so the final call must yield no bytes. It completes the tag, which can be
  // fetched only after it and lands right behind the ciphertext.
  if (EVP_EncryptFinal_ex(ctx.get(), cipher + done, &final_len) != 1 || final_len != 0 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + done) != 1)
    crypto_failure("AES-256-GCM tag");
}

// Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, 0 bytes give 0.
std::size_t base64_size(std::size_t size) {
  return (size + 2) / 3 * 4;
}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value, first character in the low byte: two lookups
// encode three bytes.
constexpr std::array<std::uint16_t, 4096> make_pair_table() {
  std::array<std::uint16_t, 4096> pairs{};
  for (unsigned v = 0; v < 4096; ++v)
    pairs[v] = static_cast<std::uint16_t>(static_cast<unsigned char>(kAlphabet[v >> 6]) |
                                          static_cast<unsigned char>(kAlphabet[v & 0x3F]) << 8);
  return pairs;
}
constexpr std::array<std::uint16_t, 4096> kPairs = make_pair_table();

}  // namespace

void append_base64(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + base64_size(bytes.size()));
  // Encoded through a small buffer that stays in the cache, appended a few kilobytes at a time:
  // the output is never zero-filled first.
  constexpr std::size_t kGroupsPerStage = 512;
  char stage[kGroupsPerStage * 4];
  const unsigned char* in = as_bytes(bytes.data());
  // The largest multiple of three, so the loop sees full groups only and the remaining one or two
  // bytes get their padding below.
  const std::size_t whole = bytes.size() - bytes.size() % 3;
  for (std::size_t i = 0; i < whole;) {
    const std::size_t groups = std::min(kGroupsPerStage, (whole - i) / 3);
    char* p = stage;
    for (std::size_t g = 0; g < groups; ++g, i += 3, p += 4) {
      // For "Man", v is 0x4D616E: the upper 12 bits, 0x4D6, look up "TW" and the lower 12, 0x16E,
      // look up "Fu", giving "TWFu".
      const std::uint32_t v =
          (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
      const std::uint32_t chars = std::uint32_t{kPairs[v >> 12]} | std::uint32_t{kPairs[v & 0xFFF]}
                                                                       << 16;
      std::memcpy(p, &chars, sizeof chars);  // little-endian: the first character first
    }
    out.append(stage, groups * 4);
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    // The missing bytes count as zero bits. A single "M" gives v = 0x4D0000 and so "TQ=="; with
    // two bytes the third character carries data and one "=" remains.
    std::uint32_t v = std::uint32_t{in[whole]} << 16;
    if (rest == 2) v |= std::uint32_t{in[whole + 1]} << 8;
    const char last[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 0x3F],
                          rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=', '='};
    out.append(last, 4);
  }
}

// Padding may stand only at the very end, so just full groups are encoded here and up to two bytes
// wait in held_. Pieces of 4 and 5 bytes: the first writes one group and holds 1 byte, the second
// completes that group with 2 bytes and writes its other 3.
void Base64Stream::add(std::string_view bytes, std::string& out) {
  if (held_size_ > 0) {
    while (held_size_ < 3 && !bytes.empty()) {
      held_[held_size_++] = bytes.front();
      bytes.remove_prefix(1);
    }
    // The piece was too short to complete the group, so nothing is written yet.
    if (held_size_ < 3) return;
    append_base64(out, std::string_view(held_, 3));
    held_size_ = 0;
  }
  const std::size_t whole = bytes.size() - bytes.size() % 3;
  append_base64(out, bytes.substr(0, whole));
  for (const char c : bytes.substr(whole)) held_[held_size_++] = c;
}

// Writes the held bytes with their padding, or nothing when none are held. Clearing the count
// leaves the object ready for another run of bytes.
void Base64Stream::finish(std::string& out) {
  append_base64(out, std::string_view(held_, held_size_));
  held_size_ = 0;
}

// Owns the OpenSSL context. As state_ is built before the constructor's body runs, a throw in
// there still frees the context; freeing null does nothing.
struct GcmStream::State {
  EVP_CIPHER_CTX* ctx = nullptr;
  ~State() { EVP_CIPHER_CTX_free(ctx); }
};

GcmStream::GcmStream(std::string_view secret, std::string& out)
    : state_(std::make_unique<State>()) {
  const auto key = derive_key(secret);
  unsigned char nonce[kNonceSize];
  if (RAND_bytes(nonce, kNonceSize) != 1) crypto_failure("no random nonce");
  state_->ctx = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* ctx = state_->ctx;
  if (!ctx || EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce) != 1)
    crypto_failure("AES-256-GCM set-up");
  out.append(reinterpret_cast<const char*>(nonce), kNonceSize);
}

// Defined here because unique_ptr needs the complete State to delete it.
GcmStream::~GcmStream() = default;

// `bytes` must not point into `out`, since the resize may move that string's memory. An empty
// piece changes nothing, and pieces may be cut anywhere because the context keeps the counter
// position.
void GcmStream::add(std::string_view bytes, std::string& out) {
  while (!bytes.empty()) {
    const std::size_t slice = std::min(kSliceSize, bytes.size());
    const std::size_t at = out.size();
    out.resize(at + slice);
    int written = 0;
    if (EVP_EncryptUpdate(state_->ctx, as_bytes(out.data() + at), &written, as_bytes(bytes.data()),
                          static_cast<int>(slice)) != 1 ||
        static_cast<std::size_t>(written) != slice)
      crypto_failure("AES-256-GCM");
    bytes.remove_prefix(slice);
  }
}

// To be called once, after the last add. The tag buffer also serves as the output of the final
// call, which writes no bytes in GCM, and is then filled with the real tag.
void GcmStream::finish(std::string& out) {
  unsigned char tag[kTagSize];
  int final_len = 0;
  if (EVP_EncryptFinal_ex(state_->ctx, tag, &final_len) != 1 || final_len != 0 ||
      EVP_CIPHER_CTX_ctrl(state_->ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
    crypto_failure("AES-256-GCM tag");
  out.append(reinterpret_cast<const char*>(tag), kTagSize);
}

}  // namespace payload_steps

std::string base64_encode(std::string_view bytes) {
  std::string out;
  payload_steps::append_base64(out, bytes);
  return out;
}

}  // namespace orvane
