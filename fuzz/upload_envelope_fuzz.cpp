// The agent's upload envelope read back by portal-sim's decoder, written apart from it: every
// bundle, compressed, encrypted and Base64-encoded by the agent, opens to the same reply text;
// the registry's form and company list read back as sent.
// Input: one byte splitting the rest into the secret key and the reply bytes.
// fuzz-max-len: 4096
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bundle_content.h"
#include "form_parsing.h"
#include "fuzz_check.h"
#include "payload_decoding.h"
#include "portal/bundle_json.h"
#include "portal/payload_crypto.h"
#include "portal/portal_registry.h"
#include "portal/upload_envelope.h"
#include "tally/tally_requests.h"

namespace {

namespace sim = orvane::portal_sim;

void check_bundle_opens(std::string_view secret, const std::string& xml) {
  const std::string bundle = orvane::build_bundle("17", "vouchers", xml);
  FUZZ_CHECK(sim::parse_bundle(bundle, "17").xml == xml);
  FUZZ_CHECK(orvane::base64_encode(bundle) == sim::base64_encode(bundle));

  // The whole upload, as portal-sim's ingest reads it.
  const orvane::UploadBody upload =
      orvane::build_upload_body("17", "ak_1", bundle, true, true, secret, {{"is_first", "1"}});
  const sim::FormFields form = sim::parse_multipart(upload.body, upload.boundary);
  FUZZ_CHECK(form.get("uid") == "17" && form.get("key") == "ak_1" && form.get("is_first") == "1");
  FUZZ_CHECK(form.get("enc") == (secret.empty() ? "0" : "1") && form.get("cmp") == "1");
  auto bytes = sim::base64_decode(form.get_or("payload", ""));
  FUZZ_CHECK(bytes.has_value());
  if (!secret.empty()) bytes = sim::aes_gcm_open(*bytes, secret);
  FUZZ_CHECK(bytes.has_value());
  FUZZ_CHECK(sim::gunzip_member(*bytes) == bundle);
}

void check_registry_forms(std::string_view secret, const std::string& text) {
  const orvane::FormFields fields = {{"master_key", std::string(secret)}, {"action", text}};
  const auto read = sim::parse_urlencoded(orvane::form_urlencode(fields)).all();
  FUZZ_CHECK(read.size() == 2 && read[0].value == secret && read[1].value == text);

  const std::vector<orvane::TallyCompany> companies = {{text, std::string(secret)}, {"A", ""}};
  const auto list = nlohmann::json::parse(orvane::companies_json(companies));
  FUZZ_CHECK(list.size() == 2 && list[0]["name"] == text && list[0]["guid"] == secret);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = orvane::fuzz::as_text(data, size);
  const std::size_t split = orvane::fuzz::take_byte(input) % (input.size() + 1);
  const std::string secret = orvane::decode_tally_reply(std::string(input.substr(0, split)));
  const std::string xml = orvane::decode_tally_reply(std::string(input.substr(split)));
  check_bundle_opens(secret, xml);
  check_registry_forms(secret, xml);
  return 0;
}
