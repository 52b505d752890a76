#pragma once
// A company as Tally lists it. The tally library reads these from Tally's company list and the
// portal's registry sends them on at discovery: a plain value both share, so it lives here.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A company found open in Tally; name and guid exactly as Tally wrote them (not decoded; the
// name with its blanks, the guid trimmed).
struct TallyCompany {
  std::string name;
  std::string guid;
  bool operator==(const TallyCompany&) const = default;
};

// Whether the list holds a company of that name. Names compare exactly as read: the portal's
// names are the ones Tally's company list wrote.
inline bool lists_company(const std::vector<TallyCompany>& companies, std::string_view name) {
  return std::any_of(companies.begin(), companies.end(),
                     [&](const TallyCompany& company) { return company.name == name; });
}

}  // namespace orvane
