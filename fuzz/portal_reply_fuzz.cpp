// The portal's reply bodies: any JSON text that nlohmann reads becomes a PortalReply whose every
// member reads as text, number and "set" without failing, and whose `active` records (or any
// other value) read as AssignedCompany without failing. Bodies that are not JSON, and error
// texts that are not UTF-8, make failure objects that still write as valid JSON text.
// fuzz-max-len: 4096
// fuzz-dict: json.dict
#include <string>

#include <nlohmann/json.hpp>

#include "app/text_utils.h"
#include "fuzz_check.h"
#include "portal/portal_exchange.h"
#include "portal/portal_reply.h"

namespace {

using nlohmann::json;

void check_company(const json& record) {
  const orvane::AssignedCompany company = orvane::AssignedCompany::from_json(record);
  if (!company.has_company_id) FUZZ_CHECK(company.company_id.empty());
  if (!record.is_object()) FUZZ_CHECK(!company.has_company_id && company.name.empty());
}

void check_reply(const orvane::PortalReply& reply) {
  const std::string text = reply.to_text();
  FUZZ_CHECK(orvane::is_valid_utf8(text));
  FUZZ_CHECK(json::accept(text));
  (void)reply.ok();
  (void)reply.error();
  if (!reply.json().is_object()) return;
  for (const auto& [member, value] : reply.json().items()) {
    FUZZ_CHECK(reply.has(member));
    FUZZ_CHECK(reply.is_set(member) == orvane::json_is_set(value));
    FUZZ_CHECK(orvane::is_valid_utf8(reply.text(member)));
    (void)reply.number(member, -7);
  }
}

}  // namespace

// The reply of an exchange as the agent turns it into a PortalReply: never a failure to read.
void check_reply_from(std::string_view body) {
  for (long status : {200L, 201L, 403L, 500L}) {
    const orvane::PortalReply reply =
        orvane::portal_reply_from(orvane::HttpResponse{status, std::string(body)}, nullptr);
    check_reply(reply);
    if (status >= 300) FUZZ_CHECK(!reply.ok());
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = orvane::fuzz::as_text(data, size);
  check_reply_from(body);
  json parsed = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    // The agent decodes a body before it quotes it in an error, so error texts are UTF-8.
    const orvane::PortalReply failure =
        orvane::PortalReply::failure("Bad JSON: " + orvane::utf8_replace_invalid(body));
    FUZZ_CHECK(!failure.ok());
    check_reply(failure);
    return 0;
  }
  const orvane::PortalReply reply(parsed);
  check_reply(reply);
  check_company(parsed);
  if (parsed.is_object()) {
    if (auto active = parsed.find("active"); active != parsed.end() && active->is_array())
      for (const json& record : *active) check_company(record);
  } else if (parsed.is_array()) {
    for (const json& record : parsed) check_company(record);
  }
  return 0;
}
