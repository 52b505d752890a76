#pragma once
// What the simulator reads from a decoded bundle: its JSON members and, for vouchers, each
// VOUCHER block with its GUID, ALTERID and DATE. Tally text is scanned, never parsed as XML.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "portal_store.h"

namespace orvane::portal_sim {

struct Bundle {
  std::string user_id;
  std::string data_type;
  std::string xml;
};

// Parses and checks the bundle JSON: an object whose `user_id` is the text of `uid`, whose
// `data_type` is "ledgers", "stock" or "vouchers" and whose `xml` is a text. Throws
// DecodeError with the reason otherwise.
Bundle parse_bundle(std::string_view json_bytes, std::string_view uid);

// Each "<VOUCHER" (not followed by a word character) up to the first "</VOUCHER>" after it.
std::vector<std::string_view> voucher_blocks(std::string_view xml);

// The block as the store keeps it; a block without a GUID gets an empty one.
VoucherRow voucher_row(std::string_view block);

// The content of the first <TAG ...>...</TAG> (tag letters in any case), trimmed; empty when
// there is none.
std::string first_element_text(std::string_view text, std::string_view tag);

// Opening tags "<NAME" followed by ">", "/" or white space, exact case: LEDGER or STOCKITEM
// elements, not LEDGERNAME or STOCKITEMNAME.
std::size_t count_elements(std::string_view xml, std::string_view name);

}  // namespace orvane::portal_sim
