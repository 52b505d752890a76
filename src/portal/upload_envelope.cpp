/*
 * Builds the upload form in memory and posts it. seal_payload compresses and encrypts a bundle as
 * asked, write_upload_body derives the boundary from the result and encodes it straight into the
 * multipart body, and upload_request adds the headers and limits. send_bundle does this once for a
 * bundle it is given; UploadWorkspace splits it into prepare and post and keeps its buffers in
 * between. The functions in payload_steps also serve uploads whose payload is not held in memory,
 * with write_multipart_frame in place of write_multipart_body.
 */
#include "portal/upload_envelope.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/http/http_exchange.h"
#include "portal/bundle_json.h"
#include "portal/gzip_member.h"
#include "portal/payload_crypto.h"
#include "portal/payload_steps.h"
#include "portal/portal_exchange.h"

namespace orvane {
namespace {

constexpr std::chrono::seconds kUploadWait{120};
constexpr std::string_view kBoundaryPrefix = "OVSyncBnd";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDisposition = "Content-Disposition: form-data; name=\"";

// The payload bytes before Base64 and how they were made; `bytes` points into the seal buffer
// or the bundle.
struct SealedPayload {
  // A view that owns nothing: the seal buffer or the bundle it points into must stay alive and
  // unchanged until the body is written.
  std::string_view bytes;
  bool compressed = false;
  bool encrypted = false;
};

// Compression writes into one buffer with room for the nonce before the member and the tag
// after it, where encryption then seals the member in place.
SealedPayload seal_payload(std::string_view bundle, bool compress, bool encrypt,
                           std::string_view secret, SealBuffer& buffer) {
  using namespace payload_steps;
  SealedPayload payload;
  // An empty secret turns encryption off even when it was asked for. The `enc` field is written
  // from this flag, not from the request, so it matches what was done to the payload.
  payload.encrypted = encrypt && !secret.empty();
  payload.compressed = compress;
  if (compress) {
    // All the room is taken in one call, because a SealBuffer that grows drops its old contents.
    // The bound covers the largest member; the true size is known after compression.
    char* room = buffer.room(kNonceSize + gzip_member_bound(bundle.size()) + kTagSize);
    char* member = room + kNonceSize;
    const std::size_t size = write_gzip_member(bundle, gzip_mtime_now(), member);
    if (payload.encrypted) {
      seal_aes_gcm(member, size, room, secret);
      // The payload runs from the nonce to the end of the tag, which follows the member's actual
      // size and not its bound. Without encryption it starts at the member, past the unused nonce
      // room.
      payload.bytes = {room, kNonceSize + size + kTagSize};
    } else {
      payload.bytes = {member, size};
    }
  } else if (payload.encrypted) {
    char* room = buffer.room(kNonceSize + bundle.size() + kTagSize);
    seal_aes_gcm(bundle.data(), bundle.size(), room, secret);
    payload.bytes = {room, kNonceSize + bundle.size() + kTagSize};
  } else {
    payload.bytes = bundle;
  }
  return payload;
}

// Stands in the form fields for the payload, which is encoded straight into the body.
constexpr char kPayloadSlot[] = "(payload)";

// The boundary and the body of a sealed payload.
void write_upload_body(UploadBody& upload, std::string_view user_id, std::string_view api_key,
                       const SealedPayload& payload, const FormFields& extra) {
  // The payload's first 16 characters encode its first 12 bytes.
  upload.boundary = multipart_boundary(base64_encode(payload.bytes.substr(0, 12)));
  const std::string_view slot(kPayloadSlot, sizeof kPayloadSlot - 1);
  payload_steps::write_multipart_body(
      upload.body, upload.boundary,
      upload_form_fields(user_id, api_key, payload.encrypted ? "1" : "0",
                         payload.compressed ? "1" : "0", slot, extra),
      kPayloadSlot, payload.bytes);
}

// The body's size goes into Content-Length before the body is moved into the request; after the
// move the string would no longer tell it.
HttpRequest upload_request(const std::string& server_url, UploadBody& upload) {
  HttpRequest request =
      payload_steps::upload_request(server_url, upload.boundary, upload.body.size());
  request.body = std::move(upload.body);
  return request;
}

}  // namespace

// The same payload gives the same boundary. A text shorter than 16 characters is hashed whole.
std::string multipart_boundary(std::string_view payload) {
  const std::string_view head = payload.substr(0, 16);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(head.data(), head.size(), digest, &len, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 digest failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary(kBoundaryPrefix);
  // A digest byte 0x3f gives "3f", so four bytes give 8 digits and the boundary has 17 characters.
  for (int i = 0; i < 4; ++i) {
    boundary.push_back(kHex[digest[i] >> 4]);
    boundary.push_back(kHex[digest[i] & 0xF]);
  }
  return boundary;
}

namespace payload_steps {

namespace {

// Appends field i's part up to its value to `out`.
void append_part_head(std::string& out, std::size_t i, std::string_view boundary,
                      std::string_view name) {
  if (i > 0) out.append(kCrLf);
  out.append("--").append(boundary).append(kCrLf);
  out.append(kDisposition).append(name).append("\"\r\n\r\n");
}

// The leading line break ends the last field's value; the earlier values are ended by the one that
// append_part_head puts before each later part.
void append_closing(std::string& out, std::string_view boundary) {
  out.append(kCrLf).append("--").append(boundary).append("--");
}

}  // namespace

void write_multipart_body(std::string& body, std::string_view boundary,
                          const FormFieldViews& fields, const char* slot,
                          std::string_view payload) {
  const auto in_slot = [slot](std::string_view value) {
    return slot != nullptr && value.data() == slot;
  };
  // The exact length of the body, so that a large payload is appended without the string growing
  // and being copied. The 5 is the quote and two line breaks after the name; the last 2 is the
  // line break that ends the value.
  std::size_t size = 2 + boundary.size() + 2;
  for (const auto& [name, value] : fields)
    size += 2 + boundary.size() + 2 + kDisposition.size() + name.size() + 5 +
            (in_slot(value) ? base64_size(payload.size()) : value.size()) + 2;
  body.clear();
  body.reserve(size);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    append_part_head(body, i, boundary, fields[i].first);
    if (in_slot(fields[i].second))
      append_base64(body, payload);
    else
      body.append(fields[i].second);
  }
  append_closing(body, boundary);
}

// Writes the same form as write_multipart_body but leaves the payload out: head ends where its
// first byte belongs, and tail starts with what follows it. When no field points at the slot, the
// whole form lands in head, tail stays empty and the result is false.
bool write_multipart_frame(std::string& head, std::string& tail, std::string_view boundary,
                           const FormFieldViews& fields, const char* slot) {
  head.clear();
  tail.clear();
  std::string* out = &head;
  bool found = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    append_part_head(*out, i, boundary, fields[i].first);
    if (!found && fields[i].second.data() == slot) {
      found = true;
      out = &tail;
    } else {
      out->append(fields[i].second);
    }
  }
  append_closing(*out, boundary);
  return found;
}

// body_size must be the exact number of bytes sent later, since it becomes the Content-Length; the
// body itself is left to the caller.
HttpRequest upload_request(const std::string& server_url, std::string_view boundary,
                           std::uint64_t body_size) {
  HttpRequest request;
  request.method = "POST";
  request.url = server_url;
  request.headers = {{"Content-Type", "multipart/form-data; boundary=" + std::string(boundary)},
                     {"Content-Length", std::to_string(body_size)},
                     {"X-Orvane-Agent", std::string(AGENT_VERSION)}};
  request.wait_timeout = kUploadWait;
  request.deadline = UPLOAD_DEADLINE;
  request.reply_limit = SHORT_REPLY_LIMIT;
  return request;
}

}  // namespace payload_steps

// The views point into the arguments, so the texts and `extra` must outlive the result. An extra
// {"cmp", "0"} overwrites the value in fourth place, while an unknown name goes to the end. Extras
// already added are searched too, so of two with the same new name the later value stays.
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
  // Must live until write_upload_body returns, because the payload may point into it.
  SealBuffer buffer;
  const SealedPayload payload = seal_payload(bundle_bytes, compress, encrypt, secret, buffer);
  // The bundle goes as soon as the payload no longer needs it: a large reply is held at most
  // twice at any moment.
  if (payload.compressed || payload.encrypted) std::string().swap(bundle_bytes);
  UploadBody upload;
  write_upload_body(upload, user_id, api_key, payload, extra);
  return upload;
}

void UploadWorkspace::prepare(const UploadIdentity& who, std::string_view data_type,
                              std::span<const std::string_view> xml_pieces,
                              const FormFields& extra) {
  prepare(who, data_type, xml_pieces, extra, std::chrono::system_clock::now());
}

// payload refers to sealed_ or, when neither compressed nor encrypted, to bundle_ itself, so both
// stay untouched until the body is written. Each call replaces what the previous one prepared.
void UploadWorkspace::prepare(const UploadIdentity& who, std::string_view data_type,
                              std::span<const std::string_view> xml_pieces, const FormFields& extra,
                              std::chrono::system_clock::time_point now) {
  build_bundle_into(bundle_, who.user_id, data_type, xml_pieces, now);
  const SealedPayload payload =
      seal_payload(bundle_, who.compress, who.encrypt, who.secret, sealed_);
  write_upload_body(upload_, who.user_id, who.api_key, payload, extra);
}

// Needs a prepare before it. The body is lent to the request and taken back after the exchange; if
// the exchange throws, it is not taken back, and the next prepare fills the string anew.
PortalReply UploadWorkspace::post(const std::string& server_url, ActivityLog* log) {
  validate_url(server_url);
  HttpRequest request = upload_request(server_url, upload_);
  PortalReply reply = exchange_with_portal(request, log);
  upload_.body = std::move(request.body);  // its room serves the next upload
  return reply;
}

PortalReply send_bundle(const std::string& server_url, std::string_view user_id,
                        std::string_view api_key, std::string bundle_bytes, bool compress,
                        bool encrypt, std::string_view secret, const FormFields& extra,
                        ActivityLog* log) {
  // Checked first, so that an unusable URL fails before the bundle is compressed and sealed.
  validate_url(server_url);
  UploadBody upload = build_upload_body(user_id, api_key, std::move(bundle_bytes), compress,
                                        encrypt, secret, extra);
  return exchange_with_portal(upload_request(server_url, upload), log);
}

}  // namespace orvane
