/*
 * Undoes the wrapping of an upload payload, in steps the caller chains: Base64 text to bytes,
 * AES-256-GCM to plain bytes, gzip to the bundle. The functions share no changing state, and each
 * takes a view of its input and returns a new string. Bad Base64 or a failed decryption is an
 * empty optional, while gunzip_member reports bad data, and aes_gcm_open a failed cipher setup, by
 * throwing DecodeError.
 */
#include "payload_decoding.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <array>
#include <memory>

namespace orvane::portal_sim {
namespace {

// A sealed payload is the nonce, then the ciphertext, then the tag.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Indexed by the unsigned byte value; -1 marks bytes outside the alphabet, which include "=".
std::array<int, 256> base64_values() {
  std::array<int, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  static const auto values = base64_values();
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // "TQ==" has padding 2: T is 19 and Q is 16, so the group is 0x4D0000 and one byte, "M", comes
  // out. "TR==" leaves 0x1000 in the unused bits and is refused.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      bool is_pad = last && j >= 4 - padding;
      // A pad counts as zero only in its place at the end; any other "=" gets -1 from the table.
      int v = is_pad ? 0 : values[static_cast<unsigned char>(text[i + j])];
      if (v < 0) return std::nullopt;  // outside the alphabet, or "=" before the end
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    // Bits beyond the last byte must be zero, so every byte string has one encoding only.
    if (last && ((padding == 2 && (group & 0xFFFF) != 0) || (padding == 1 && (group & 0xFF) != 0)))
      return std::nullopt;
    out.push_back(static_cast<char>(group >> 16));
    if (!last || padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (!last || padding < 1) out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // One to three bytes fill a group, with zero bits for the missing ones. Of the four characters
    // n + 1 carry data and the rest are "=", so one byte gives two characters and two pads.
    std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j)
      group = (group << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    for (std::size_t j = 0; j < 4; ++j)
      out.push_back(j <= n ? kAlphabet[(group >> (18 - 6 * j)) & 63] : '=');
  }
  return out;
}

// The digest is 32 raw bytes, not hexadecimal text.
std::string sha256(std::string_view bytes) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

std::optional<std::string> aes_gcm_open(std::string_view sealed, std::string_view secret) {
  // The shortest input is 12 + 16 = 28 bytes, which holds an empty plaintext.
  if (sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
  // Hashing turns a secret of any length into the 32 bytes AES-256 needs as its key.
  const std::string key = sha256(secret);
  auto nonce = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string_view ciphertext = sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
  std::string tag(sealed.substr(sealed.size() - kTagBytes));

  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw DecodeError("cannot create cipher context");
  // The cipher is chosen first and the nonce length set next; only then can key and nonce be
  // given.
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1)
    throw DecodeError("cannot set up AES-256-GCM");

  std::string plain(ciphertext.size(), '\0');
  // EVP takes int lengths: feed large payloads in pieces.
  constexpr std::size_t kChunk = 1 << 30;
  std::size_t done = 0;
  while (done < ciphertext.size()) {
    std::size_t n = std::min(kChunk, ciphertext.size() - done);
    int written = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data() + done),
                          &written,
                          reinterpret_cast<const unsigned char*>(ciphertext.data() + done),
                          static_cast<int>(n)) != 1)
      return std::nullopt;
    done += static_cast<std::size_t>(written);
  }
  // The expected tag must be set before the final call, which compares it with the tag computed
  // over the ciphertext.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
    return std::nullopt;
  int tail = 0;
  // Until this succeeds the bytes in `plain` are unverified, so they are returned only afterwards.
  // GCM adds no output here, and `tail` is there because the call needs it.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data() + done),
                          &tail) != 1)
    return std::nullopt;
  return plain;
}

std::string gunzip_member(std::string_view member) {
  z_stream zs{};
  // 16 + MAX_WBITS: a gzip wrapper only (no zlib or raw stream), checked against its trailer.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw DecodeError("cannot set up inflate");
  // Frees the inflate state on every way out, including the throws below.
  std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&zs, &inflateEnd);
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  std::size_t left_in = member.size();
  std::array<char, 1 << 16> buffer{};
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0) {
      // avail_in is only a uInt, so long input is announced in pieces of at most 1 GiB. The input
      // is contiguous and inflate advances next_in itself, so only the count needs refilling.
      uInt n = static_cast<uInt>(std::min<std::size_t>(left_in, 1u << 30));
      zs.avail_in = n;
      left_in -= n;
    }
    zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
    zs.avail_out = static_cast<uInt>(buffer.size());
    // Z_BUF_ERROR means no progress was possible. It is an error only when all input is used up,
    // as with an empty member; otherwise the next round supplies more input or a fresh buffer.
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && left_in == 0)
      throw DecodeError("gzip data is truncated");
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      throw DecodeError(std::string("gzip data is invalid: ") + (zs.msg ? zs.msg : "error"));
  }
  // Exactly one member is accepted, so a second one or stray bytes after the trailer are refused.
  if (zs.avail_in != 0 || left_in != 0) throw DecodeError("bytes follow the gzip member");
  return out;
}

}  // namespace orvane::portal_sim
