/*
 * Builds the multipart body that an upload posts, from the sender's values and a piece of XML.
 * Upload::body() runs the whole chain: the XML goes into a JSON bundle, which is compressed,
 * encrypted and base64 encoded, and the result becomes the payload field of the form. Two flags
 * leave out compression or encryption, and the cmp and enc fields follow them, so form and payload
 * agree. The functions share no state, and each step can be called by itself. The last two helpers
 * make XML to put in.
 */
#pragma once
// Builds agent-style uploads for the portal-sim tests straight from OpenSSL and zlib, without
// the agent's encoder or the simulator's decoder, so that neither can vouch for itself.
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/agent_version.h"

namespace orvane::test {

inline std::string gzip_bytes(const std::string& data) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
  // format.
  if (deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // The buffer has to hold the whole result, because deflate is called once with Z_FINISH and
  // anything but Z_STREAM_END counts as failure.
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// nonce(12) | ciphertext | tag(16) under SHA-256(secret).
inline std::string seal_aes_gcm(const std::string& plain, const std::string& secret) {
  // The hash turns a secret of any length into the 32 bytes that AES-256 needs.
  unsigned char key[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), key);
  // GCM adds no padding, so the ciphertext is as long as the plain text: 5 bytes give 12 + 5 + 16
  // = 33.
  std::string out(12 + plain.size() + 16, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  // A fresh nonce each time, so sealing the same text twice gives different bytes.
  RAND_bytes(bytes, 12);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, bytes);
  EVP_EncryptUpdate(ctx, bytes + 12, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, bytes + 12 + n, &n);
  // The tag exists only once EncryptFinal has run, so this call has to come after it.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, bytes + 12 + plain.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

inline std::string base64_bytes(const std::string& bytes) {
  // Four characters for every three bytes begun, plus one for the zero that EVP_EncodeBlock writes
  // at the end; 4 bytes need 8 + 1. The returned length leaves that zero out, and the resize drops
  // it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

inline std::string bundle_json(const std::string& user_id, const std::string& data_type,
                               const std::string& xml) {
  // The ordered type keeps the keys as listed here, and the fixed time makes equal input give
  // equal text. dump() throws if a string is not valid UTF-8, so the XML must be.
  nlohmann::ordered_json bundle = {{"user_id", user_id},
                                   {"data_type", data_type},
                                   {"from_date", ""},
                                   {"to_date", ""},
                                   {"fetched_at", "2026-01-02T03:04:05.123456Z"},
                                   {"agent_ver", std::string(AGENT_VERSION)},
                                   {"xml", xml}};
  return bundle.dump();
}

using Fields = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kBoundary = "OVSyncBnd0123abcd";

inline std::string multipart_body(const Fields& fields, const std::string& boundary = kBoundary) {
  std::string body;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The line break before a boundary belongs to the boundary and not to the value, so the first
    // part has none. Values are not searched for the boundary and must not contain it.
    if (i) body += "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + fields[i].first +
            "\"\r\n\r\n" + fields[i].second;
  }
  return body + "\r\n--" + boundary + "--";
}

struct Upload {
  std::string uid;
  std::string key;
  std::string secret;
  std::string data_type = "vouchers";
  std::string xml;
  std::string is_first;  // empty: no field
  bool encrypt = true;
  bool compress = true;

  // Compression comes before encryption, since encrypted bytes hardly shrink. With both off, the
  // payload is the bundle in base64.
  std::string payload() const {
    std::string bytes = bundle_json(uid, data_type, xml);
    if (compress) bytes = gzip_bytes(bytes);
    if (encrypt) bytes = seal_aes_gcm(bytes, secret);
    return base64_bytes(bytes);
  }
  // Takes the payload as an argument, so a test can also send one that payload() did not make.
  Fields fields(const std::string& payload_text) const {
    Fields f = {{"uid", uid},
                {"key", key},
                {"enc", encrypt ? "1" : "0"},
                {"cmp", compress ? "1" : "0"},
                {"payload", payload_text}};
    if (!is_first.empty()) f.push_back({"is_first", is_first});
    return f;
  }
  std::string body() const { return multipart_body(fields(payload())); }
};

// A Tally voucher element with its GUID, ALTERID and DATE.
inline std::string voucher_xml(const std::string& guid, const std::string& alterid,
                               const std::string& date = "20240401") {
  // The arguments are inserted unescaped, and the ALTERID has a space in front, as in the
  // simulator's replies.
  return "<VOUCHER REMOTEID=\"" + guid + "\" VCHTYPE=\"Sales\" ACTION=\"Create\"><DATE>" + date +
         "</DATE><GUID>" + guid + "</GUID><VOUCHERTYPENAME>Sales</VOUCHERTYPENAME><ALTERID> " +
         alterid + "</ALTERID></VOUCHER>";
}

// `inner` may be several vouchers one after another, or empty; it is inserted as it is.
inline std::string envelope(const std::string& inner) {
  return "<ENVELOPE><BODY><DATA><COLLECTION>" + inner + "</COLLECTION></DATA></BODY></ENVELOPE>";
}

}  // namespace orvane::test
