// Tally's reply bytes: the decoded text is always valid UTF-8; valid UTF-8 passes unchanged, and
// anything else is read as Windows-1252, one character for each byte.
// fuzz-max-len: 4096
#include <string>

#include "app/text_utils.h"
#include "fuzz_check.h"
#include "tally/tally_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(orvane::fuzz::as_text(data, size));
  const std::string text = orvane::decode_tally_reply(bytes);
  FUZZ_CHECK(orvane::is_valid_utf8(text));
  if (orvane::is_valid_utf8(bytes)) {
    FUZZ_CHECK(text == bytes);
  } else {
    FUZZ_CHECK(orvane::utf8_length(text) == bytes.size());
  }
  return 0;
}
