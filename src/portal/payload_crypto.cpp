#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <stdexcept>

#include "portal/upload_envelope.h"

namespace orvane {
namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// EVP takes int lengths; bigger inputs go through in slices.
constexpr std::size_t kSliceSize = std::size_t{1} << 30;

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

std::array<unsigned char, 32> derive_key(std::string_view secret) {
  std::array<unsigned char, 32> key{};
  unsigned int len = 0;
  if (EVP_Digest(secret.data(), secret.size(), key.data(), &len, EVP_sha256(), nullptr) != 1 ||
      len != key.size())
    crypto_failure("SHA-256");
  return key;
}

std::string encrypt_aes_gcm_bytes(std::string_view data, std::string_view secret) {
  const auto key = derive_key(secret);
  std::string out(kNonceSize + data.size() + kTagSize, '\0');
  unsigned char* nonce = as_bytes(out.data());
  // RAND_bytes draws from OpenSSL's thread-safe CSPRNG: a fresh nonce for every upload.
  if (RAND_bytes(nonce, kNonceSize) != 1) crypto_failure("no random nonce");

  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1)
    crypto_failure("AES-256-GCM set-up");

  unsigned char* cipher = nonce + kNonceSize;
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t slice = std::min(kSliceSize, data.size() - done);
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), cipher + done, &written, as_bytes(data.data() + done),
                          static_cast<int>(slice)) != 1 ||
        static_cast<std::size_t>(written) != slice)
      crypto_failure("AES-256-GCM");
    done += slice;
  }
  int final_len = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), cipher + done, &final_len) != 1 || final_len != 0 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + done) != 1)
    crypto_failure("AES-256-GCM tag");
  return out;
}

std::string encrypt_aes_gcm(std::string_view data, std::string_view secret) {
  return base64_encode(encrypt_aes_gcm_bytes(data, secret));
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out(((bytes.size() + 2) / 3) * 4, '\0');
  const unsigned char* in = as_bytes(bytes.data());
  char* p = out.data();
  const std::size_t whole = bytes.size() - bytes.size() % 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    const std::uint32_t v =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    p[0] = kAlphabet[v >> 18];
    p[1] = kAlphabet[(v >> 12) & 0x3F];
    p[2] = kAlphabet[(v >> 6) & 0x3F];
    p[3] = kAlphabet[v & 0x3F];
    p += 4;
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{in[whole]} << 16;
    if (rest == 2) v |= std::uint32_t{in[whole + 1]} << 8;
    p[0] = kAlphabet[v >> 18];
    p[1] = kAlphabet[(v >> 12) & 0x3F];
    p[2] = rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    p[3] = '=';
  }
  return out;
}

}  // namespace orvane
