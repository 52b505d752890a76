#pragma once
// The upload of a reply too large to hold (a ledger list of hundreds of megabytes): its bundle is
// made piece by piece, the xml text escaped, compressed as one gzip member, sealed and Base64-
// encoded on the way into a spool file of the data folder; once the payload's length is known
// the multipart body is sent from the file. The same bundle and the same form as send_bundle
// makes of the same text, in bounded memory.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/log/activity_log.h"
#include "app/platform/platform_spool_file.h"
#include "portal/gzip_stream.h"
#include "portal/payload_crypto.h"
#include "portal/payload_steps.h"
#include "portal/portal_reply.h"
#include "portal/upload_envelope.h"

namespace orvane {

class SpooledUpload {
 public:
  // Makes the spool (`spool_label` names it in messages). Throws std::system_error when it cannot
  // be made.
  SpooledUpload(const std::filesystem::path& folder, std::string_view spool_label,
                const UploadIdentity& who, std::string_view data_type,
                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  ~SpooledUpload();
  SpooledUpload(const SpooledUpload&) = delete;
  SpooledUpload& operator=(const SpooledUpload&) = delete;

  // The xml text's next piece. Throws std::system_error when the spool cannot be written (a full
  // disk), std::runtime_error when compression or encryption fails.
  void add_xml(std::string_view piece);
  // After the last piece: the rest of the payload and the body's parts around it.
  void finish(const FormFields& extra);

  std::uint64_t body_size() const;
  const std::string& boundary() const { return boundary_; }
  // n bytes of the body from offset. Throws std::system_error when the spool cannot be read.
  void read_body(std::uint64_t offset, char* out, std::size_t n) const;
  // Posts the body as send_bundle posts; the same failures and log lines.
  PortalReply post(const std::string& server_url, ActivityLog* log) const;

 private:
  void push_bundle(std::string_view bytes);
  void push_compressed(std::string_view bytes);
  void push_payload(std::string_view bytes);
  void write_encoded(bool all);

  std::string user_id_, api_key_;
  bool compressed_ = false, encrypted_ = false;
  SpoolFile payload_;  // the Base64 text of the payload
  std::optional<payload_steps::GzipStream> gzip_;
  std::optional<payload_steps::GcmStream> gcm_;
  payload_steps::Base64Stream base64_;
  std::string escaped_;      // bundle bytes not yet compressed
  std::string deflated_;     // compressed bytes not yet sealed
  std::string sealed_;       // payload bytes not yet encoded
  std::string encoded_;      // Base64 not yet written
  std::string first_bytes_;  // the payload's first 12 bytes, for the boundary
  std::string boundary_, head_, tail_;
  bool finished_ = false;
};

}  // namespace orvane
