#include <chrono>
#include <cstdio>

#include "portal/json_text.h"
#include "portal/upload_envelope.h"

namespace orvane {

std::string utc_timestamp_micros(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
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
  buf[len++] = 'Z';
  return std::string(buf, static_cast<std::size_t>(len));
}

std::string build_bundle(std::string_view user_id, std::string_view data_type,
                         std::string_view xml_body, const BundleMeta& meta,
                         std::chrono::system_clock::time_point now) {
  std::string out;
  out.reserve(xml_body.size() + xml_body.size() / 32 + user_id.size() + meta.from_date.size() +
              meta.to_date.size() + 256);
  const auto member = [&out](std::string_view name, std::string_view value, bool first = false) {
    out.append(first ? "\"" : ", \"").append(name).append("\": ");
    append_json_string(out, value);
  };
  out.push_back('{');
  member("user_id", user_id, true);
  member("data_type", data_type);
  member("from_date", meta.from_date);
  member("to_date", meta.to_date);
  member("fetched_at", utc_timestamp_micros(now));
  member("agent_ver", AGENT_VERSION);
  member("xml", xml_body);
  out.push_back('}');
  return out;
}

std::string build_bundle(std::string_view user_id, std::string_view data_type,
                         std::string_view xml_body, const BundleMeta& meta) {
  return build_bundle(user_id, data_type, xml_body, meta, std::chrono::system_clock::now());
}

}  // namespace orvane
