/*
 * Checks Base64 and the key derivation against known answers, and sealing by opening its result
 * again. encrypt_aes_gcm gives Base64 text, so its result is decoded before the bytes are looked
 * at; encrypt_aes_gcm_bytes gives the bytes themselves. The nonce is fresh for each call, so the
 * tests compare lengths, parts and round trips, not whole ciphertexts.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "portal/envelope_decoding.h"
#include "portal/payload_crypto.h"
#include "portal/support/whole_payload_steps.h"
#include "portal/upload_envelope.h"

namespace orvane {
namespace {

using test::base64_decode;
using test::encrypt_aes_gcm;
using test::encrypt_aes_gcm_bytes;
using test::open_sealed;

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
  // 1000 bytes are enough to show line breaks, which some encoders insert after 64 or 76
  // characters.
  EXPECT_EQ(base64_encode(long_input).find('\n'), std::string::npos);
  EXPECT_EQ(base64_decode(base64_encode(long_input)), long_input);
}

TEST(PayloadKey, IsSha256OfTheSecretBytes) {
  const auto key = derive_key("abc");
  EXPECT_EQ(key[0], 0xba);
  EXPECT_EQ(key[1], 0x78);
  EXPECT_EQ(key[31], 0xad);
  // The same letter in UTF-8 and in Latin-1 gives two keys: bytes are hashed, not characters.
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
  // Data and secret stay the same, so the first 12 bytes, the nonce, must make the difference; a
  // nonce repeated under one key breaks GCM.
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
