#pragma once
// What an export request asks for, read from its XML text the way Tally reads it.
#include <optional>
#include <string>
#include <string_view>

#include <cstdint>

namespace orvane::sim {

struct ExportRequest {
  std::string collection;              // the ID in the HEADER
  std::optional<std::string> company;  // SVCURRENTCOMPANY, character references resolved
  std::optional<std::uint64_t> above;  // a FILTER whose formula reads "$AlterId &gt; N"
};

ExportRequest read_export_request(std::string_view xml);

// Resolves &amp; &lt; &gt; &quot; &apos; and numeric references; anything else stays as is.
std::string xml_unescape(std::string_view text);

}  // namespace orvane::sim
