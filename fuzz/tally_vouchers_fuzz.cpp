// A voucher export reply: counting and cutting voucher blocks into batches (each batch a complete
// reply with as many blocks as it claims, together all of them), the highest ALTERID, the span
// of dates, Tally's error element and the ledger and stock item tests, each against the plain
// reading of its pattern. Input: one byte for the batch size, then the reply.
// fuzz-max-len: 8192
// fuzz-dict: tally.dict
#include <optional>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "reference_scan.h"
#include "tally/reply_scanner.h"
#include "tally/voucher_batches.h"

namespace {

namespace ref = orvane::reference;

// Blocks found by the plain matcher give the offsets from which each batch is rebuilt by hand.
// batch_size must be at least 1 because it divides the count.
void check_batches(std::string_view reply, long long batch_size) {
  const auto blocks = ref::all_matches(reply, ref::kVoucherBlock);
  const std::size_t count = orvane::count_vouchers(reply);
  FUZZ_CHECK(count == blocks.size());

  const orvane::VoucherBatches batches = orvane::split_vouchers_xml(reply, batch_size);
  FUZZ_CHECK(batches.total_vouchers() == count);
  const auto size = static_cast<std::size_t>(batch_size);
  // Rounds up, so 7 blocks at size 3 give (7 + 2) / 3 = 3 batches. Zero blocks still make one
  // batch, where the division alone would give 0.
  const std::size_t expected_batches = count <= size ? 1 : (count + size - 1) / size;
  FUZZ_CHECK(batches.size() == expected_batches);
  std::size_t sum = 0;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const std::string text = batches.text(i);
    FUZZ_CHECK(text.size() == batches.text_size(i));
    FUZZ_CHECK(batches.voucher_count(i) <= std::max<std::size_t>(size, count));
    FUZZ_CHECK(orvane::count_vouchers(text) == batches.voucher_count(i));
    sum += batches.voucher_count(i);
    // A lone batch is the reply itself, with whatever stands between its blocks. Leaving here also
    // keeps blocks.front() below from running on an empty list.
    if (batches.size() == 1) {
      FUZZ_CHECK(text == reply);
      continue;
    }
    // With several batches, each repeats the text before the first block and after the last one,
    // while text between blocks is dropped. For 7 blocks at size 3, the batch with i = 2 holds
    // only block 6.
    std::string expected(reply.substr(0, blocks.front().begin));
    for (std::size_t k = i * size; k < std::min(count, (i + 1) * size); ++k)
      expected += reply.substr(blocks[k].begin, blocks[k].end - blocks[k].begin);
    expected += reply.substr(blocks.back().end);
    FUZZ_CHECK(text == expected);
  }
  FUZZ_CHECK(sum == count);

  // A batch size below 1 is refused exactly when there is a block to place.
  for (long long bad : {0LL, -1LL}) {
    bool refused = false;
    try {
      FUZZ_CHECK(orvane::split_vouchers_xml(reply, bad).size() == 1);
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    FUZZ_CHECK(refused == (count > 0));
  }
}

// Without leading zeros a longer number is a greater one: "007" becomes "7" and "000" becomes "0".
std::string canonical_number(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Numbers stay strings here, so an ALTERID of any length is compared without overflow.
void check_alterid_and_dates(std::string_view reply) {
  std::string highest = "0";
  for (const auto& element : ref::all_matches(reply, {"<ALTERID", "</ALTERID>"})) {
    const std::string_view content = orvane::trim(element.content(reply));
    if (!all_digits(content)) continue;
    const std::string number = canonical_number(content);
    // Length decides first, so "100" beats "99"; at equal length, character order is numeric
    // order.
    if (number.size() > highest.size() || (number.size() == highest.size() && number > highest))
      highest = number;
  }
  FUZZ_CHECK(orvane::extract_max_alterid(reply).str() == highest);

  std::optional<std::pair<std::string, std::string>> range;
  for (const auto& element : ref::all_matches(reply, {"<DATE", "</DATE>"})) {
    const std::string date(orvane::trim(element.content(reply)));
    // Only the shape counts, not the calendar, so "99999999" is accepted. The fixed length of
    // eight lets min and max compare dates as strings.
    if (date.size() != 8 || !all_digits(date)) continue;
    if (!range) range.emplace(date, date);
    range->first = std::min(range->first, date);
    range->second = std::max(range->second, date);
  }
  FUZZ_CHECK(orvane::extract_date_range(reply) == range);
}

// The presence tests look for a bare prefix in any case, so "<LEDGERNAME" also counts as a ledger.
void check_presence_and_error(std::string_view reply) {
  FUZZ_CHECK(orvane::has_ledgers(reply) == (ref::find(reply, 0, "<LEDGER", true) != ref::npos));
  FUZZ_CHECK(orvane::has_stock_items(reply) ==
             (ref::find(reply, 0, "<STOCKITEM", true) != ref::npos));

  std::optional<std::string> error;
  if (ref::find(reply, 0, "<LINEERROR>", true) != ref::npos) {
    // The opening tag already includes its '>', so attributes are off; otherwise the matcher would
    // run on to the next '>' and lose the message. If no closing tag follows, the error is the
    // start of the reply, cut to 200 first and trimmed after.
    const auto pair = ref::all_matches(reply, {"<LINEERROR>", "</LINEERROR>", true, false, false});
    error = pair.empty() ? std::string(orvane::trim(orvane::utf8_prefix(reply, 200)))
                         : std::string(orvane::trim(pair.front().content(reply)));
  }
  FUZZ_CHECK(orvane::tally_line_error(reply) == error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view reply = orvane::fuzz::as_text(data, size);
  // Gives sizes 1 to 8, so a byte of 10 means 3. The byte must be taken before the checks, which
  // all read the rest as the reply.
  const long long batch_size = 1 + orvane::fuzz::take_byte(reply) % 8;
  check_batches(reply, batch_size);
  check_alterid_and_dates(reply);
  check_presence_and_error(reply);
  return 0;
}
