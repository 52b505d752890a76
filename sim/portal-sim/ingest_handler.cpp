// ingest.php: one upload bundle per request. Everything is decoded and checked before the store
// is touched, and the store writes in one transaction, so a rejected upload leaves no trace.
#include "bundle_content.h"
#include "credentials.h"
#include "form_parsing.h"
#include "payload_decoding.h"
#include "portal_service.h"

namespace orvane::portal_sim {
namespace {

// Thrown by the field checks and turned into a 400 answer by ingest_unfaulted. It does not derive
// from std::exception, so it needs its own catch clause.
struct BadUpload {
  std::string error;
};

std::string required_flag(const FormFields& form, const char* name) {
  auto value = form.get(name);
  if (!value) throw BadUpload{std::string("Missing field: ") + name};
  if (*value != "0" && *value != "1") throw BadUpload{std::string("Invalid ") + name + " flag"};
  return *value;
}

// Unlike enc and cmp, this flag may be missing and then means "not the first".
bool first_batch_flag(const FormFields& form) {
  auto value = form.get("is_first");
  if (!value || *value == "0") return false;
  if (*value == "1") return true;
  throw BadUpload{"Invalid is_first flag"};
}

// Base64, then AES-256-GCM when enc is "1", then gunzip when cmp is "1": the bundle bytes.
std::string open_payload(const FormFields& form, const Company& company) {
  // Both flags are checked before the payload is looked at, so a bad flag is reported ahead of a
  // bad payload.
  const std::string enc = required_flag(form, "enc");
  const std::string cmp = required_flag(form, "cmp");
  auto payload = form.get("payload");
  if (!payload) throw BadUpload{"Missing field: payload"};
  auto bytes = base64_decode(*payload);
  if (!bytes) throw BadUpload{"Payload is not valid Base64"};
  if (enc == "1") {
    // A bundle sealed with another company's secret fails the tag check and ends here.
    auto plain = aes_gcm_open(*bytes, company.secret_key);
    if (!plain) throw BadUpload{"Decryption failed"};
    bytes = std::move(plain);
  }
  if (cmp == "1") {
    try {
      // Caught here rather than by the caller, so that the message names the step that failed.
      bytes = gunzip_member(*bytes);
    } catch (const DecodeError& e) {
      throw BadUpload{std::string("Decompression failed: ") + e.what()};
    }
  }
  return std::move(*bytes);
}

// Stops at 0, since an unsigned count would otherwise wrap round to a huge number.
std::size_t one_fewer(std::size_t count) {
  return count == 0 ? 0 : count - 1;
}

}  // namespace

SimResponse PortalService::ingest_unfaulted(const SimRequest& request, Shortfall shortfall) {
  auto boundary = multipart_boundary(request.content_type);
  if (!boundary) return SimResponse::failure(400, "Expected a multipart/form-data body");
  try {
    FormFields form = parse_multipart(request.body, *boundary);
    auto uid = form.get_or("uid", "");
    // Checked before the payload is opened, because decryption needs the company's secret. A
    // missing uid or key is looked up as an empty text.
    auto company = company_for(uid, form.get_or("key", ""));
    if (!company) return SimResponse::failure(401, "Invalid credentials");

    IngestRecord record;
    record.company_id = company->company_id;
    record.is_first = first_batch_flag(form);
    const std::string bundle_bytes = open_payload(form, *company);
    Bundle bundle = parse_bundle(bundle_bytes, uid);
    record.data_type = bundle.data_type;
    // The size after decryption and decompression, not the size on the wire.
    record.bytes = static_cast<std::int64_t>(bundle_bytes.size());
    record.received_at = utc_now_text();

    std::size_t fetched = 0;
    if (bundle.data_type == "vouchers") {
      std::vector<std::string_view> blocks = voucher_blocks(bundle.xml);
      // The place of each pop_back decides what the answer shows. Of 200 blocks, a fetch shortfall
      // drops one before counting and reports 199 fetched; a save shortfall drops one after
      // counting, so 200 are fetched but at most 199 stored.
      if (shortfall == Shortfall::fetch && !blocks.empty()) blocks.pop_back();
      fetched = blocks.size();
      if (shortfall == Shortfall::save && !blocks.empty()) blocks.pop_back();
      for (auto block : blocks) {
        VoucherRow row = voucher_row(block);
        // A voucher without a guid is not stored, yet it stays in `fetched`.
        if (!row.guid.empty()) record.vouchers.push_back(std::move(row));
      }
    } else {
      // For ledgers and stock items, elements are only counted; the record goes to the store with
      // no vouchers.
      fetched = count_elements(bundle.xml, bundle.data_type == "ledgers" ? "LEDGER" : "STOCKITEM");
      if (shortfall == Shortfall::fetch) fetched = one_fewer(fetched);
    }
    const IngestCounts counts = store_.record_ingest(record);
    int saved = shortfall == Shortfall::unchanged ? counts.changed : counts.upserted;
    // The store's counts cover vouchers, so for other types `saved` is derived from `fetched`: 10
    // ledgers with a save shortfall give 9 saved of 10 fetched.
    if (bundle.data_type != "vouchers")
      saved = static_cast<int>(shortfall == Shortfall::save ? one_fewer(fetched) : fetched);
    return SimResponse::json(200, {{"ok", true}, {"saved", saved}, {"fetched", fetched}});
  } catch (const BadUpload& e) {
    return SimResponse::failure(400, e.error);
  } catch (const FormError& e) {
    return SimResponse::failure(400, e.what());
  } catch (const DecodeError& e) {
    return SimResponse::failure(400, e.what());
  } catch (const StoreError& e) {
    // A store failure is the portal's own fault and gets 500, while the clauses above answer bad
    // uploads with 400.
    return SimResponse::failure(500, std::string("Storage failed: ") + e.what());
  }
}

}  // namespace orvane::portal_sim
