#pragma once
// The last steps of an upload on caller-provided memory, so that a payload sealed in place is
// encoded straight into its body (see build_upload_body): the multipart body and its request.
// The steps before them: bundle_json.h, gzip_member.h, gzip_stream.h, payload_crypto.h.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/http/http_exchange.h"
#include "portal/upload_envelope.h"

namespace orvane::payload_steps {

// The multipart/form-data body, into `body` (its earlier text is dropped, its room kept): parts
// joined by CR LF, the closing delimiter with nothing after. A field whose value is the view
// `slot` gets the Base64 of `payload` as its value; with no slot every value is written as is.
void write_multipart_body(std::string& body, std::string_view boundary,
                          const FormFieldViews& fields, const char* slot, std::string_view payload);
// The same body around the value of the field whose value is the view `slot`: the text before
// that value into `head`, the text after it into `tail`. False when no field has it (all of the
// body is then in `head`).
bool write_multipart_frame(std::string& head, std::string& tail, std::string_view boundary,
                           const FormFieldViews& fields, const char* slot);
// The POST of an upload body of `body_size` bytes with the boundary: headers and waits; the
// body is the caller's to set.
HttpRequest upload_request(const std::string& server_url, std::string_view boundary,
                           std::uint64_t body_size);

}  // namespace orvane::payload_steps
