#pragma once
// The bundle: the first step of an upload, one line of JSON around the reply's xml text.
#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

// The bundle bytes: one-line JSON with members user_id, data_type, from_date and to_date (both
// empty), fetched_at (now, UTC), agent_ver, xml.
std::string build_bundle(std::string_view user_id, std::string_view data_type,
                         std::string_view xml_body);
// The same at a given time, with the xml text given as consecutive pieces, written as the one
// text they make together: a voucher batch goes into its bundle without being built as a text
// first.
std::string build_bundle(std::string_view user_id, std::string_view data_type,
                         std::span<const std::string_view> xml_pieces,
                         std::chrono::system_clock::time_point now);
// The same into `out`, whose earlier text is dropped and whose room is kept.
void build_bundle_into(std::string& out, std::string_view user_id, std::string_view data_type,
                       std::span<const std::string_view> xml_pieces,
                       std::chrono::system_clock::time_point now);
// "YYYY-MM-DDTHH:MM:SS.ffffffZ", without the point and fraction when the microseconds are 0.
std::string utc_timestamp_micros(std::chrono::system_clock::time_point when);

namespace payload_steps {

// The bundle's members up to the opening quote of its xml text, and what follows that text: a
// bundle too large to hold is escaped into its spool between the two.
void append_bundle_head(std::string& out, std::string_view user_id, std::string_view data_type,
                        std::chrono::system_clock::time_point now);
inline constexpr std::string_view kBundleTail = "\"}";

}  // namespace payload_steps
}  // namespace orvane
