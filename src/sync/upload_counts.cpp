/*
 * Reads the portal's record counts from an upload's reply and turns a shortfall into a sentence
 * for the log. Each count is first classed as absent, readable or unreadable; the comparison then
 * treats an absent one as no evidence and an unreadable one as a fault.
 */
#include "sync/upload_counts.h"

#include <climits>
#include <cmath>

#include "app/text_utils.h"

namespace orvane {
namespace {

// A count as the reply gives it: absent, a whole number, or present in a form that is none.
struct Count {
  bool present = false;
  std::optional<long long> value;
};

std::optional<long long> whole_count(const nlohmann::json& value) {
  if (value.is_number_integer() || value.is_number_unsigned() || value.is_number_float()) {
    const double as_double = value.get<double>();
    // 199.0 counts as 199, while 199.5 is no count.
    if (value.is_number_float() && std::trunc(as_double) != as_double) return std::nullopt;
    // Beyond LLONG_MAX the conversion to long long would not keep the value.
    if (value.is_number_unsigned() &&
        value.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
      return std::nullopt;
    // Converting a double outside long long's range is undefined, so this comes before the cast.
    // The upper bound is exclusive because 2^63 itself no longer fits.
    if (value.is_number_float() && !(as_double >= -0x1p63 && as_double < 0x1p63))
      return std::nullopt;
    return value.is_number_float() ? static_cast<long long>(as_double) : value.get<long long>();
  }
  if (value.is_string()) return parse_whole_number(value.get_ref<const std::string&>());
  return std::nullopt;
}

Count count_of(const PortalReply& reply, const char* member) {
  const auto& json = reply.json();
  const auto it = json.find(member);
  if (it == json.end()) return {};
  return {true, whole_count(*it)};
}

}  // namespace

std::optional<long long> portal_count(const PortalReply& reply, const char* member) {
  return count_of(reply, member).value;
}

namespace {

std::string unreadable(const PortalReply& reply, const char* member) {
  // Quoted as the reply wrote it, and no longer than a log line needs.
  const nlohmann::json& value = reply.json()[member];
  const std::string text = value.is_null() ? "null" : reply.text(member);
  const std::string shown =
      excerpt_with_rest_counted(value.is_string() ? "\"" + text + "\"" : text, 40);
  return "the portal's " + std::string(member) + " count " + shown +
         " is no number, so what it stored is unknown";
}

}  // namespace

std::optional<std::string> stored_fewer_than_sent(const PortalReply& reply,
                                                  std::optional<std::size_t> sent,
                                                  std::string_view records) {
  const Count fetched = count_of(reply, "fetched");
  const Count saved = count_of(reply, "saved");
  if (fetched.present && !fetched.value) return unreadable(reply, "fetched");
  if (saved.present && !saved.value) return unreadable(reply, "saved");
  const std::string noun(records);
  if (sent && fetched.value && *fetched.value < static_cast<long long>(*sent))
    return "the portal read " + std::to_string(*fetched.value) + " of the " +
           std::to_string(*sent) + " " + noun + " sent";
  // `saved` is measured against what the portal read, or against `sent` when it did not say. With
  // 10 sent, no `fetched` and 9 saved, the text is "the portal stored 9 of the 10 vouchers it
  // read". With neither number there is nothing to compare.
  const std::optional<long long> read =
      fetched.value
          ? fetched.value
          : (sent ? std::optional<long long>(static_cast<long long>(*sent)) : std::nullopt);
  if (saved.value && read && *saved.value < *read)
    return "the portal stored " + std::to_string(*saved.value) + " of the " +
           std::to_string(*read) + " " + noun + " it read";
  return std::nullopt;
}

}  // namespace orvane
