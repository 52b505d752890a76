#pragma once
// The upload: bundle JSON -> gzip -> AES-256-GCM -> Base64 -> multipart POST to ingest.php.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/agent_version.h"
#include "app/log/activity_log.h"
#include "portal/portal_reply.h"

namespace orvane {

using FormFields = std::vector<std::pair<std::string, std::string>>;
// Form fields that only refer to their texts (the payload is too large to copy).
using FormFieldViews = std::vector<std::pair<std::string_view, std::string_view>>;

// "OVSyncBnd" + the first 8 hex digits of MD5 of the payload's first 16 bytes.
std::string multipart_boundary(std::string_view payload);

// uid, key, enc, cmp, payload, then the extra fields; an extra field named like an earlier one
// replaces that one's value in its place.
FormFieldViews upload_form_fields(std::string_view user_id, std::string_view api_key,
                                  std::string_view enc, std::string_view cmp,
                                  std::string_view payload, const FormFields& extra);

struct UploadBody {
  std::string boundary;
  std::string body;
};

// Room for a payload while it is compressed and sealed, kept from upload to upload.
class SealBuffer {
 public:
  char* room(std::size_t n) {
    if (n > capacity_) {
      bytes_.reset();
      bytes_.reset(new char[n]);
      capacity_ = n;
    }
    return bytes_.get();
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};
// The payload (compressed and encrypted as asked; encryption only with a non-empty secret), its
// boundary and the multipart body; each stage's input is released once the next one exists.
UploadBody build_upload_body(std::string_view user_id, std::string_view api_key,
                             std::string bundle_bytes, bool compress, bool encrypt,
                             std::string_view secret, const FormFields& extra);

// Builds the payload and the body, posts them and returns the reply. Exchange failures become
// a failure PortalReply; a server_url that cannot be parsed throws HttpError before anything is
// sent, a failure of compression or encryption throws std::runtime_error.
// Writes "Server response: ..." (INFO, or WARNING when the upload was not accepted) and
// "HTTP {code}: ..." (ERROR) to the log when given.
PortalReply send_bundle(const std::string& server_url, std::string_view user_id,
                        std::string_view api_key, std::string bundle_bytes, bool compress = true,
                        bool encrypt = true, std::string_view secret = "",
                        const FormFields& extra = {}, ActivityLog* log = nullptr);

// Who uploads, and how the payload is made.
struct UploadIdentity {
  std::string_view user_id;
  std::string_view api_key;
  std::string_view secret;  // encryption only with a non-empty secret
  bool compress = true;
  bool encrypt = true;
};

// The buffers of one upload (bundle, compressed and sealed payload, body), kept from batch to
// batch so that a batch costs no new pages. Uploads as send_bundle does, byte for byte.
class UploadWorkspace {
 public:
  // Builds the bundle of the pieces (fetched_at now), its payload and the body. Throws
  // std::runtime_error when compression or encryption fails.
  void prepare(const UploadIdentity& who, std::string_view data_type,
               std::span<const std::string_view> xml_pieces, const FormFields& extra);
  // The same with the bundle's fetched_at given.
  void prepare(const UploadIdentity& who, std::string_view data_type,
               std::span<const std::string_view> xml_pieces, const FormFields& extra,
               std::chrono::system_clock::time_point now);
  // What prepare built.
  const UploadBody& prepared() const { return upload_; }
  // Posts what prepare built, as send_bundle posts.
  PortalReply post(const std::string& server_url, ActivityLog* log);

 private:
  std::string bundle_;
  SealBuffer sealed_;
  UploadBody upload_;
};

}  // namespace orvane
