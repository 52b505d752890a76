#include "sync/upload_counts.h"

namespace orvane {
namespace {

// A count the reply gives as a number; nothing when it gives none.
std::optional<long long> count_of(const PortalReply& reply, const char* member) {
  const auto& json = reply.json();
  const auto it = json.find(member);
  if (it == json.end() || !it->is_number()) return std::nullopt;
  return reply.number(member, 0);
}

}  // namespace

std::optional<std::string> stored_fewer_than_sent(const PortalReply& reply, std::size_t sent) {
  const auto sent_count = static_cast<long long>(sent);
  const std::optional<long long> fetched = count_of(reply, "fetched");
  const std::optional<long long> saved = count_of(reply, "saved");
  if (fetched && *fetched < sent_count)
    return "the portal read " + std::to_string(*fetched) + " of the " + std::to_string(sent) +
           " vouchers sent";
  const long long read = fetched.value_or(sent_count);
  if (saved && *saved < read)
    return "the portal stored " + std::to_string(*saved) + " of the " + std::to_string(read) +
           " vouchers it read";
  return std::nullopt;
}

}  // namespace orvane
