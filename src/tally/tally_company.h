#pragma once
#include <string>

namespace orvane {

// A company found open in Tally; name and guid exactly as Tally wrote them (trimmed, not
// decoded).
struct TallyCompany {
  std::string name;
  std::string guid;
  bool operator==(const TallyCompany&) const = default;
};

}  // namespace orvane
