/*
 * Wraps the payload steps, which write into buffers supplied by the caller, in functions that take
 * and return whole strings.
 */
#include "portal/support/whole_payload_steps.h"

#include <memory>

#include "portal/gzip_member.h"
#include "portal/payload_crypto.h"
#include "portal/payload_steps.h"

namespace orvane::test {

std::string compress_data(std::string_view data, std::uint32_t mtime) {
  // The scratch buffer has room for the upper bound and starts uninitialised; only the bytes
  // reported as written are copied out.
  std::unique_ptr<char[]> scratch(new char[payload_steps::gzip_member_bound(data.size())]);
  const std::size_t size = payload_steps::write_gzip_member(data, mtime, scratch.get());
  return std::string(scratch.get(), size);
}

std::string compress_data(std::string_view data) {
  return compress_data(data, payload_steps::gzip_mtime_now());
}

std::string encrypt_aes_gcm_bytes(std::string_view data, std::string_view secret) {
  // The output needs its full size before sealing: five bytes of data take 12 + 5 + 16 = 33.
  std::string out(payload_steps::kNonceSize + data.size() + payload_steps::kTagSize, '\0');
  payload_steps::seal_aes_gcm(data.data(), data.size(), out.data(), secret);
  return out;
}

std::string encrypt_aes_gcm(std::string_view data, std::string_view secret) {
  return base64_encode(encrypt_aes_gcm_bytes(data, secret));
}

std::string multipart_body(std::string_view boundary, const FormFieldViews& fields) {
  std::string body;
  payload_steps::write_multipart_body(body, boundary, fields, nullptr, {});
  return body;
}

}  // namespace orvane::test
