/*
 * Takes an upload apart in the reverse of the order it was built in: parse_multipart yields the
 * fields, base64_decode the payload's bytes, open_sealed the plain text under the secret, and
 * gunzip the bundle. The functions share no state, and a caller leaves out the steps whose
 * switches were off. Faults in Base64, gzip or layout are recorded as test failures, whereas
 * open_sealed answers nullopt so that a test can expect the refusal.
 */
#pragma once
// Reading an upload back in tests: Base64, gzip, AES-GCM and the multipart body, each done
// with the libraries directly rather than with the code under test.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "portal/payload_crypto.h"
#include "portal/upload_envelope.h"

namespace orvane::test {

inline std::string base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  EXPECT_GE(n, 0) << "not Base64";
  if (n < 0) return "";
  // EVP_DecodeBlock counts three bytes for a group of four characters even when the group ends in
  // padding, so the surplus zero bytes are cut off here. "Zg==" gives n = 3 and padding = 2, which
  // leaves the one byte "f".
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

// Reads one gzip member back with zlib, which also checks its CRC-32 and length.
inline std::string gunzip(std::string_view member) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  zs.avail_in = static_cast<uInt>(member.size());
  std::string out;
  std::vector<char> buf(1 << 16);
  int rc;
  // Output is taken in pieces of at most 65,536 bytes while inflate answers Z_OK. A member cut
  // short ends the loop too: without further input inflate makes no progress and returns an error.
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf.data());
    zs.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf.data(), buf.size() - zs.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END) << "not a whole gzip member";
  EXPECT_EQ(zs.avail_in, 0u) << "bytes after the member";
  inflateEnd(&zs);
  return out;
}

// Opens nonce|ciphertext|tag; nullopt when the tag does not verify.
inline std::optional<std::string> open_sealed(std::string_view sealed, std::string_view secret) {
  // 12 bytes of nonce and 16 of tag are the least there can be. Exactly 28 bytes is a sealed empty
  // text; fewer would make the subtraction below wrap.
  if (sealed.size() < 28) return std::nullopt;
  const auto key = derive_key(secret);
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const std::size_t body = sealed.size() - 28;
  std::string plain(body, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  // The tag must be set before the final call, which checks it. Until then the text in plain is
  // unverified, and it is dropped on failure.
  const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), bytes) == 1 &&
                  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                                    bytes + 12, static_cast<int>(body)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                      const_cast<unsigned char*>(bytes + 12 + body)) == 1 &&
                  EVP_DecryptFinal_ex(ctx, nullptr, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return plain;
}

// Splits a multipart/form-data body of the exact layout the agent writes into its fields;
// a layout fault fails the test.
inline std::vector<std::pair<std::string, std::string>> parse_multipart(
    const std::string& body, const std::string& boundary) {
  std::vector<std::pair<std::string, std::string>> fields;
  const std::string opener = "--" + boundary + "\r\n";
  const std::string closer = "\r\n--" + boundary + "--";
  EXPECT_TRUE(body.ends_with(closer)) << "closing delimiter must end the body";
  const std::string_view content(body.data(), body.size() - std::min(body.size(), closer.size()));
  const std::string separator = "\r\n" + opener;
  std::size_t at = 0;
  EXPECT_TRUE(content.starts_with(opener));
  while (at < content.size()) {
    at += opener.size();
    const std::string head = "Content-Disposition: form-data; name=\"";
    EXPECT_EQ(content.substr(at, head.size()), head);
    at += head.size();
    const std::size_t name_end = content.find("\"\r\n\r\n", at);
    if (name_end == std::string_view::npos) {
      ADD_FAILURE() << "part header not ended";
      break;
    }
    std::string name(content.substr(at, name_end - at));
    at = name_end + 5;
    std::size_t value_end = content.find(separator, at);
    if (value_end == std::string_view::npos) value_end = content.size();
    fields.emplace_back(std::move(name), std::string(content.substr(at, value_end - at)));
    // Steps over the CR LF of the separator, so that the next round starts on the opener it skips
    // first. The last value has no separator after it and ends the loop.
    at = value_end == content.size() ? value_end : value_end + 2;
  }
  return fields;
}

}  // namespace orvane::test
