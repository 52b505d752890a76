/*
 * Wraps the xml of a reply in one line of JSON. Both build_bundle overloads end in
 * build_bundle_into, which writes the head, escapes the xml pieces one after another and closes
 * with the tail. The head leaves the xml string open, so a caller that uses append_bundle_head
 * directly has to append escaped text and then kBundleTail.
 */
#include "portal/bundle_json.h"

#include <chrono>
#include <cstdio>

#include "app/platform/platform_memory.h"
#include "portal/json_text.h"
#include "portal/payload_steps.h"
#include "portal/upload_envelope.h"

namespace orvane {

std::string utc_timestamp_micros(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Rounds down, also before 1970, so the time of day below is never negative.
  const auto micros = floor<microseconds>(when);
  const auto day = floor<days>(micros);
  const year_month_day date{day};
  const hh_mm_ss time{micros - day};
  const auto fraction = time.subseconds().count();
  char buf[40];
  int len =
      std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02lld", int(date.year()),
                    unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                    int(time.minutes().count()), static_cast<long long>(time.seconds().count()));
  if (fraction != 0)
    len += std::snprintf(buf + len, sizeof buf - len, ".%06lld", static_cast<long long>(fraction));
  // Overwrites snprintf's terminating NUL, which is why the string is built from an explicit
  // length.
  buf[len++] = 'Z';
  return std::string(buf, static_cast<std::size_t>(len));
}

std::string build_bundle(std::string_view user_id, std::string_view data_type,
                         std::span<const std::string_view> xml_pieces,
                         std::chrono::system_clock::time_point now) {
  std::string out;
  build_bundle_into(out, user_id, data_type, xml_pieces, now);
  return out;
}

std::string build_bundle(std::string_view user_id, std::string_view data_type,
                         std::string_view xml_body) {
  return build_bundle(user_id, data_type, std::span<const std::string_view>(&xml_body, 1),
                      std::chrono::system_clock::now());
}

namespace payload_steps {

void append_bundle_head(std::string& out, std::string_view user_id, std::string_view data_type,
                        std::chrono::system_clock::time_point now) {
  // Puts the comma in front, so it only works after a first member; the name goes out unescaped.
  const auto member = [&out](std::string_view name, std::string_view value) {
    out.append(", \"").append(name).append("\": ");
    append_json_string(out, value);
  };
  out.append("{\"user_id\": ");
  append_json_string(out, user_id);
  member("data_type", data_type);
  member("from_date", "");
  member("to_date", "");
  member("fetched_at", utc_timestamp_micros(now));
  member("agent_ver", AGENT_VERSION);
  out.append(", \"xml\": \"");
}

}  // namespace payload_steps

void build_bundle_into(std::string& out, std::string_view user_id, std::string_view data_type,
                       std::span<const std::string_view> xml_pieces,
                       std::chrono::system_clock::time_point now) {
  // 8000 bytes of xml and a 10-byte user_id reserve 8000 + 1000 + 10 + 256 = 9266 bytes; with more
  // escapes the string simply grows.
  std::size_t xml_size = 0;
  for (const std::string_view piece : xml_pieces) xml_size += piece.size();
  out.clear();
  // Room for the usual growth of the xml text by its escapes (see append_json_escaped).
  out.reserve(xml_size + xml_size / 8 + user_id.size() + 256);
  // Has to follow the reserve, which may move the buffer.
  prefer_large_pages(out.data(), out.capacity());
  payload_steps::append_bundle_head(out, user_id, data_type, now);
  // Escaping looks at single bytes, so a piece may end inside a UTF-8 character.
  for (const std::string_view piece : xml_pieces) append_json_escaped(out, piece);
  out.append(payload_steps::kBundleTail);
}

}  // namespace orvane
