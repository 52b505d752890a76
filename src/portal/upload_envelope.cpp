#include "portal/upload_envelope.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "app/http_exchange.h"
#include "portal/payload_steps.h"
#include "portal/portal_exchange.h"

namespace orvane {
namespace {

constexpr std::chrono::seconds kUploadWait{120};
constexpr std::string_view kBoundaryPrefix = "OVSyncBnd";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDisposition = "Content-Disposition: form-data; name=\"";

// The payload bytes before Base64, with whatever holds them.
struct SealedPayload {
  std::unique_ptr<char[]> buffer;
  std::string bundle;  // the bytes themselves when neither compressed nor encrypted
  std::string_view bytes;
  bool compressed = false;
  bool encrypted = false;
};

// Compression writes into one buffer with room for the nonce before the member and the tag
// after it, where encryption then seals the member in place; the bundle is released as soon as
// the next form exists, so a large reply is held at most twice at any moment.
SealedPayload seal_payload(std::string bundle, bool compress, bool encrypt,
                           std::string_view secret) {
  using namespace payload_steps;
  SealedPayload payload;
  payload.encrypted = encrypt && !secret.empty();
  payload.compressed = compress;
  if (compress) {
    payload.buffer.reset(new char[kNonceSize + gzip_member_bound(bundle.size()) + kTagSize]);
    char* member = payload.buffer.get() + kNonceSize;
    const std::size_t size = write_gzip_member(bundle, gzip_mtime_now(), member);
    std::string().swap(bundle);
    if (payload.encrypted) {
      seal_aes_gcm(member, size, payload.buffer.get(), secret);
      payload.bytes = {payload.buffer.get(), kNonceSize + size + kTagSize};
    } else {
      payload.bytes = {member, size};
    }
  } else if (payload.encrypted) {
    payload.buffer.reset(new char[kNonceSize + bundle.size() + kTagSize]);
    seal_aes_gcm(bundle.data(), bundle.size(), payload.buffer.get(), secret);
    payload.bytes = {payload.buffer.get(), kNonceSize + bundle.size() + kTagSize};
    std::string().swap(bundle);
  } else {
    payload.bundle = std::move(bundle);
    payload.bytes = payload.bundle;
  }
  return payload;
}

// Stands in the form fields for the payload, which is encoded straight into the body.
constexpr char kPayloadSlot[] = "(payload)";

// The body; a field whose value is the view `slot` gets the Base64 of `payload` as its value.
std::string write_multipart_body(std::string_view boundary, const FormFieldViews& fields,
                                 const char* slot, std::string_view payload) {
  const auto in_slot = [slot](std::string_view value) {
    return slot != nullptr && value.data() == slot;
  };
  std::size_t size = 2 + boundary.size() + 2;
  for (const auto& [name, value] : fields)
    size += 2 + boundary.size() + 2 + kDisposition.size() + name.size() + 5 +
            (in_slot(value) ? payload_steps::base64_size(payload.size()) : value.size()) + 2;
  std::string body;
  body.reserve(size);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) body.append(kCrLf);
    body.append("--").append(boundary).append(kCrLf);
    body.append(kDisposition).append(fields[i].first).append("\"\r\n\r\n");
    if (in_slot(fields[i].second))
      payload_steps::append_base64(body, payload);
    else
      body.append(fields[i].second);
  }
  body.append(kCrLf).append("--").append(boundary).append("--");
  return body;
}

}  // namespace

std::string multipart_boundary(std::string_view payload) {
  const std::string_view head = payload.substr(0, 16);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(head.data(), head.size(), digest, &len, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 digest failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary(kBoundaryPrefix);
  for (int i = 0; i < 4; ++i) {
    boundary.push_back(kHex[digest[i] >> 4]);
    boundary.push_back(kHex[digest[i] & 0xF]);
  }
  return boundary;
}

std::string multipart_body(std::string_view boundary, const FormFieldViews& fields) {
  return write_multipart_body(boundary, fields, nullptr, {});
}

FormFieldViews upload_form_fields(std::string_view user_id, std::string_view api_key,
                                  std::string_view enc, std::string_view cmp,
                                  std::string_view payload, const FormFields& extra) {
  FormFieldViews fields{
      {"uid", user_id}, {"key", api_key}, {"enc", enc}, {"cmp", cmp}, {"payload", payload}};
  // A named pair rather than a structured binding: clang 14 (the fuzz build) cannot capture one.
  for (const auto& field : extra) {
    const std::string_view name = field.first;
    auto it = std::find_if(fields.begin(), fields.end(),
                           [&](const auto& existing) { return existing.first == name; });
    if (it != fields.end())
      it->second = field.second;
    else
      fields.emplace_back(name, field.second);
  }
  return fields;
}

UploadBody build_upload_body(std::string_view user_id, std::string_view api_key,
                             std::string bundle_bytes, bool compress, bool encrypt,
                             std::string_view secret, const FormFields& extra) {
  const SealedPayload payload = seal_payload(std::move(bundle_bytes), compress, encrypt, secret);
  // The payload's first 16 characters encode its first 12 bytes.
  UploadBody upload;
  upload.boundary = multipart_boundary(base64_encode(payload.bytes.substr(0, 12)));
  const std::string_view slot(kPayloadSlot, sizeof kPayloadSlot - 1);
  upload.body =
      write_multipart_body(upload.boundary,
                           upload_form_fields(user_id, api_key, payload.encrypted ? "1" : "0",
                                              payload.compressed ? "1" : "0", slot, extra),
                           kPayloadSlot, payload.bytes);
  return upload;
}

PortalReply send_bundle(const std::string& server_url, std::string_view user_id,
                        std::string_view api_key, std::string bundle_bytes, bool compress,
                        bool encrypt, std::string_view secret, const FormFields& extra,
                        ActivityLog* log) {
  validate_url(server_url);
  UploadBody upload = build_upload_body(user_id, api_key, std::move(bundle_bytes), compress,
                                        encrypt, secret, extra);
  HttpRequest request;
  request.method = "POST";
  request.url = server_url;
  request.headers = {{"Content-Type", "multipart/form-data; boundary=" + upload.boundary},
                     {"Content-Length", std::to_string(upload.body.size())},
                     {"X-Orvane-Agent", std::string(AGENT_VERSION)}};
  request.body = std::move(upload.body);
  request.wait_timeout = kUploadWait;
  request.reply_limit = SHORT_REPLY_LIMIT;
  return exchange_with_portal(request, log);
}

}  // namespace orvane
