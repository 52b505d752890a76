#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <set>
#include <string>

#include "portal/upload_envelope.h"

namespace orvane {
namespace {

std::string base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  EXPECT_GE(n, 0);
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

// Opens nonce|ciphertext|tag with OpenSSL directly; nullopt when the tag does not verify.
std::optional<std::string> open_sealed(std::string_view sealed, std::string_view secret) {
  const auto key = derive_key(secret);
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const std::size_t body = sealed.size() - 28;
  std::string plain(body, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), bytes) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + 12,
                              static_cast<int>(body)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                const_cast<unsigned char*>(bytes + 12 + body)) == 1 &&
            EVP_DecryptFinal_ex(ctx, nullptr, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return plain;
}

TEST(Base64, MatchesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},  // both non-alphanumeric letters
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64_encode(bytes), text);
  const std::string long_input(1000, 'x');
  EXPECT_EQ(base64_encode(long_input).find('\n'), std::string::npos);
  EXPECT_EQ(base64_decode(base64_encode(long_input)), long_input);
}

TEST(PayloadKey, IsSha256OfTheSecretBytes) {
  const auto key = derive_key("abc");
  EXPECT_EQ(key[0], 0xba);
  EXPECT_EQ(key[1], 0x78);
  EXPECT_EQ(key[31], 0xad);
  EXPECT_NE(derive_key("s\xC3\xA9"), derive_key("s\xE9"));
}

TEST(PayloadEncryption, IsNonceCiphertextTagUnderTheDerivedKey) {
  const std::string data = "compressed bundle bytes \x01\x02\xff";
  const std::string sealed = base64_decode(encrypt_aes_gcm(data, "s3cret"));
  ASSERT_EQ(sealed.size(), data.size() + 28);
  EXPECT_NE(sealed.substr(12, data.size()), data);
  EXPECT_EQ(open_sealed(sealed, "s3cret"), data);
  EXPECT_EQ(open_sealed(sealed, "other"), std::nullopt);
  std::string tampered = sealed;
  tampered.back() ^= 1;  // the last 16 bytes are the tag
  EXPECT_EQ(open_sealed(tampered, "s3cret"), std::nullopt);
}

TEST(PayloadEncryption, DrawsAFreshNonceEveryTime) {
  std::set<std::string> nonces;
  for (int i = 0; i < 50; ++i) nonces.insert(encrypt_aes_gcm_bytes("same", "same").substr(0, 12));
  EXPECT_EQ(nonces.size(), 50u);
}

TEST(PayloadEncryption, SealsEmptyData) {
  const std::string sealed = encrypt_aes_gcm_bytes("", "k");
  ASSERT_EQ(sealed.size(), 28u);
  EXPECT_EQ(open_sealed(sealed, "k"), "");
}

}  // namespace
}  // namespace orvane
