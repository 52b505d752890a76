#include "portal/upload_envelope.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "app/http_exchange.h"
#include "portal/portal_exchange.h"

namespace orvane {
namespace {

constexpr std::chrono::seconds kUploadWait{120};
constexpr std::string_view kBoundaryPrefix = "OVSyncBnd";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDisposition = "Content-Disposition: form-data; name=\"";

struct Payload {
  std::string text;
  bool compressed = false;
  bool encrypted = false;
};

// Each stage releases the previous one as soon as it exists: a large reply is held at most
// twice at any moment.
Payload make_payload(std::string bundle, bool compress, bool encrypt, std::string_view secret) {
  Payload payload;
  std::string bytes = std::move(bundle);
  if (compress) {
    std::string compressed = compress_data(bytes);
    std::string().swap(bytes);
    bytes = std::move(compressed);
    payload.compressed = true;
  }
  if (encrypt && !secret.empty()) {
    std::string sealed = encrypt_aes_gcm_bytes(bytes, secret);
    std::string().swap(bytes);
    bytes = std::move(sealed);
    payload.encrypted = true;
  }
  payload.text = base64_encode(bytes);
  return payload;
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
  std::size_t size = 2 + boundary.size() + 2;
  for (const auto& [name, value] : fields)
    size += 2 + boundary.size() + 2 + kDisposition.size() + name.size() + 5 + value.size() + 2;
  std::string body;
  body.reserve(size);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) body.append(kCrLf);
    body.append("--").append(boundary).append(kCrLf);
    body.append(kDisposition).append(fields[i].first).append("\"\r\n\r\n");
    body.append(fields[i].second);
  }
  body.append(kCrLf).append("--").append(boundary).append("--");
  return body;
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
  Payload payload = make_payload(std::move(bundle_bytes), compress, encrypt, secret);
  UploadBody upload;
  upload.boundary = multipart_boundary(payload.text);
  upload.body = multipart_body(
      upload.boundary, upload_form_fields(user_id, api_key, payload.encrypted ? "1" : "0",
                                          payload.compressed ? "1" : "0", payload.text, extra));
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
  return exchange_with_portal(request, log);
}

}  // namespace orvane
