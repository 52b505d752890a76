/*
 * Streams xml text into a multipart upload body whose Base64 payload sits in a spool file. add_xml
 * escapes the text behind the bundle head; push_bundle, push_compressed and push_payload carry it
 * through gzip, AES-GCM and Base64, passing by a stage whose stream is not set. finish closes the
 * stages in that same order, then makes the boundary and the form parts around the payload. From
 * then on read_body serves head_, spool and tail_ as one run of offsets, from which post feeds the
 * request.
 */
#include "portal/spooled_upload.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "portal/bundle_json.h"
#include "portal/gzip_member.h"
#include "portal/json_text.h"
#include "portal/payload_crypto.h"
#include "portal/portal_exchange.h"

namespace orvane {
namespace {

// Bytes gathered before they go on to the next step: each step then works on a piece that
// stays in the core's cache.
constexpr std::size_t kStep = std::size_t{256} << 10;
// The payload's first 12 bytes make its first 16 Base64 characters, of which the boundary is made.
constexpr std::size_t kBoundaryBytes = 12;
// The slot is found by the address of this array, not by its text, so an extra field that happens
// to read "(payload)" is written as an ordinary value.
constexpr char kPayloadSlot[] = "(payload)";

}  // namespace

SpooledUpload::SpooledUpload(const std::filesystem::path& folder, std::string_view spool_label,
                             const UploadIdentity& who, std::string_view data_type,
                             std::chrono::system_clock::time_point now)
    : user_id_(who.user_id),
      api_key_(who.api_key),
      compressed_(who.compress),
      encrypted_(who.encrypt && !who.secret.empty()),
      payload_(folder, spool_label) {
  // The streams are made here because sealed_ and deflated_ are declared after them: in the
  // initializer list those strings would not yet be constructed.
  if (encrypted_) gcm_.emplace(who.secret, sealed_);
  if (compressed_) gzip_.emplace(payload_steps::gzip_mtime_now(), deflated_);
  escaped_.reserve(kStep + kStep / 4);
  payload_steps::append_bundle_head(escaped_, who.user_id, data_type, now);
}

SpooledUpload::~SpooledUpload() = default;

void SpooledUpload::add_xml(std::string_view piece) {
  // Escaped straight into the compressor's input, a step at a time.
  while (!piece.empty()) {
    const std::string_view part = piece.substr(0, kStep);
    append_json_escaped(escaped_, part);
    piece.remove_prefix(part.size());
    if (escaped_.size() >= kStep) {
      push_bundle(escaped_);
      escaped_.clear();
    }
  }
}

void SpooledUpload::finish(const FormFields& extra) {
  escaped_.append(payload_steps::kBundleTail);
  push_bundle(escaped_);
  escaped_.clear();
  // The compressor's last bytes must reach gcm_ before gcm_ is finished, or the end of the gzip
  // member would be missing from the sealed payload.
  if (gzip_) {
    gzip_->finish(deflated_);
    push_compressed(deflated_);
    deflated_.clear();
  }
  if (gcm_) {
    gcm_->finish(sealed_);
    push_payload(sealed_);
    sealed_.clear();
  }
  base64_.finish(encoded_);
  write_encoded(true);
  // 12 bytes encode to 16 characters without padding, so this text equals the start of the whole
  // payload's Base64; a shorter payload is encoded whole.
  boundary_ = multipart_boundary(base64_encode(first_bytes_));
  const std::string_view slot(kPayloadSlot, sizeof kPayloadSlot - 1);
  payload_steps::write_multipart_frame(
      head_, tail_, boundary_,
      upload_form_fields(user_id_, api_key_, encrypted_ ? "1" : "0", compressed_ ? "1" : "0", slot,
                         extra),
      kPayloadSlot);
  finished_ = true;
}

void SpooledUpload::push_bundle(std::string_view bytes) {
  if (!gzip_) {
    push_compressed(bytes);
    return;
  }
  gzip_->add(bytes, deflated_);
  push_compressed(deflated_);
  deflated_.clear();
}

void SpooledUpload::push_compressed(std::string_view bytes) {
  if (!gcm_) {
    push_payload(bytes);
    return;
  }
  gcm_->add(bytes, sealed_);
  push_payload(sealed_);
  sealed_.clear();
}

void SpooledUpload::push_payload(std::string_view bytes) {
  // Collected across pushes: a push of 5 bytes and then one of 20 contribute 5 and 7.
  if (first_bytes_.size() < kBoundaryBytes)
    first_bytes_.append(bytes.substr(0, kBoundaryBytes - first_bytes_.size()));
  base64_.add(bytes, encoded_);
  write_encoded(false);
}

void SpooledUpload::write_encoded(bool all) {
  if (!all && encoded_.size() < kStep) return;
  payload_.append(encoded_);
  encoded_.clear();
}

std::uint64_t SpooledUpload::body_size() const {
  return head_.size() + payload_.size() + tail_.size();
}

// Each part that lies before the offset takes its length off it; once a part has supplied bytes,
// the next is read from 0. With a head of 100 bytes and a payload of 1000, offset 1105 becomes
// 1005, then 5, and the copy starts at the tail's byte 5.
void SpooledUpload::read_body(std::uint64_t offset, char* out, std::size_t n) const {
  if (!finished_) throw std::logic_error("SpooledUpload::read_body before finish");
  if (offset + n > body_size()) throw std::out_of_range("SpooledUpload::read_body past the end");
  const auto copy_from = [&](std::string_view part) {
    if (n == 0 || offset >= part.size()) {
      offset -= std::min<std::uint64_t>(offset, part.size());
      return;
    }
    const std::size_t take = std::min<std::size_t>(n, part.size() - offset);
    std::memcpy(out, part.data() + offset, take);
    out += take;
    n -= take;
    offset = 0;
  };
  copy_from(head_);
  if (n > 0 && offset < payload_.size()) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, payload_.size() - offset));
    payload_.read_at(offset, out, take);
    out += take;
    n -= take;
    offset = 0;
  } else {
    offset -= std::min<std::uint64_t>(offset, payload_.size());
  }
  copy_from(tail_);
}

PortalReply SpooledUpload::post(const std::string& server_url, ActivityLog* log) const {
  validate_url(server_url);
  if (!finished_) throw std::logic_error("SpooledUpload::post before finish");
  HttpRequest request = payload_steps::upload_request(server_url, boundary_, body_size());
  // Starts at 0 in each call, so a second post sends the body from its beginning. The reader
  // refers to this local and must not be used after post returns.
  std::uint64_t sent = 0;
  request.body_reader = [this, &sent](char* out, std::size_t n) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, body_size() - sent));
    read_body(sent, out, take);
    sent += take;
    return take;
  };
  request.body_size = body_size();
  return exchange_with_portal(request, log);
}

}  // namespace orvane
