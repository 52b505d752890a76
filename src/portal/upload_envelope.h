#pragma once
// The upload: bundle JSON -> gzip -> AES-256-GCM -> Base64 -> multipart POST to ingest.php.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/activity_log.h"
#include "portal/portal_reply.h"

namespace orvane {

inline constexpr std::string_view AGENT_VERSION = "4.0";

struct BundleMeta {
  std::string from_date;
  std::string to_date;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The bundle bytes: one-line JSON with members user_id, data_type, from_date, to_date,
// fetched_at, agent_ver, xml.
std::string build_bundle(std::string_view user_id, std::string_view data_type,
                         std::string_view xml_body, const BundleMeta& meta = {});
// One gzip member: the ten-byte header, raw DEFLATE at level 6, CRC-32 and ISIZE.
std::string compress_data(std::string_view data);
// SHA-256 of the secret's UTF-8 bytes.
std::array<unsigned char, 32> derive_key(std::string_view secret);
// Nonce, ciphertext and tag, Base64-encoded: the payload.
std::string encrypt_aes_gcm(std::string_view data, std::string_view secret);
std::string base64_encode(std::string_view bytes);
// "OVSyncBnd" + the first 8 hex digits of MD5 of the payload's first 16 bytes.
std::string multipart_boundary(std::string_view payload);

// Builds the payload and the body, posts them and returns the reply. Exchange failures become
// a failure PortalReply; a server_url that cannot be parsed throws before anything is sent.
// Writes "Server response: ..." (INFO) and "HTTP {code}: ..." (ERROR) to the log.
PortalReply send_bundle(const std::string& server_url, std::string_view user_id,
                        std::string_view api_key, std::string bundle_bytes, bool compress = true,
                        bool encrypt = true, std::string_view secret = "",
                        const FormFields& extra = {}, ActivityLog* log = nullptr);

}  // namespace orvane
