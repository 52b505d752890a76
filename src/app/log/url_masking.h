#pragma once
// A URL may carry credentials in its user name, its password and its query ("?uid=7&key=…"):
// wherever a text quotes one (a setting, a failure, a line of the log), those show as "***".
#include <string>
#include <string_view>

namespace orvane {

// The text with every URL in it ("scheme://…", up to a blank, a quote or an angle bracket)
// showing its user name, password and each query value as "***"; the names of the query's
// fields, the host and the path stay. Empty values stay empty: they hide nothing.
std::string with_url_credentials_masked(std::string_view text);

}  // namespace orvane
