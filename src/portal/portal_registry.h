#pragma once
// The portal's company registry (agent_companies.php).
#include <string>
#include <string_view>
#include <vector>

#include "app/tally_company.h"
#include "portal/portal_reply.h"
#include "portal/upload_envelope.h"

namespace orvane {

// Posts an application/x-www-form-urlencoded form; each wait bounded by timeout seconds.
// Exchange failures become a failure PortalReply; an unparsable url throws HttpError.
PortalReply simple_post(const std::string& url, const FormFields& fields, int timeout = 30);
std::string form_urlencode(const FormFields& fields);
std::string agent_companies_url(std::string_view server_url);
// JSON array of {"name", "guid"} objects, ASCII only.
std::string companies_json(const std::vector<TallyCompany>& companies);

PortalReply discover_companies_on_server(const std::string& server_url,
                                         const std::string& master_key,
                                         const std::string& master_secret,
                                         const std::vector<TallyCompany>& companies);
PortalReply list_assigned_companies(const std::string& server_url, const std::string& master_key,
                                    const std::string& master_secret);

}  // namespace orvane
