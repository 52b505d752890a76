// A voucher reply spooled to a file and scanned while it arrives must give the uploads the same
// reply held in memory gives: the same batches, byte for byte in their bundles, the same counts,
// the same highest ALTERIDs, line error and date span, whatever the pieces it arrives in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "portal/bundle_json.h"
#include "portal/upload_envelope.h"
#include "support/temp_dir.h"
#include "tally/reply_spool.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

const std::string kHeader = "<ENVELOPE>\r\n <BODY>\r\n  <DATA>\r\n   <COLLECTION>\r\n";
const std::string kFooter = "\r\n   </COLLECTION>\r\n  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n";

std::string voucher(int n, std::string_view narration = "Sale ₹ 1,200") {
  const int day = 1 + n % 28;
  return "<VOUCHER REMOTEID=\"v-" + std::to_string(n) +
         "\" VCHTYPE=\"Sales\">\r\n     <DATE>202504" + (day < 10 ? "0" : "") +
         std::to_string(day) + "</DATE>\r\n     <VOUCHERTYPENAME>Sales</VOUCHERTYPENAME>\r\n" +
         "     <NARRATION>" + std::string(narration) + "</NARRATION>\r\n     <ALTERID>" +
         std::to_string(n) + "</ALTERID>\r\n    </VOUCHER>";
}

std::string reply_of(int first, int last, std::string_view between = "\r\n    ") {
  std::string reply = kHeader;
  for (int i = first; i <= last; ++i) {
    if (i > first) reply += between;
    reply += voucher(i);
  }
  return reply + kFooter;
}

// The reply as Tally set for Unicode sends it: UTF-16, with or without a byte-order mark.
std::string utf16(std::string_view utf8, bool big_endian, bool with_mark) {
  std::u16string units = with_mark ? u"\uFEFF" : u"";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += length;
    if (cp >= 0x10000) {
      units += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      units += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      units += char16_t(cp);
    }
  }
  std::string bytes;
  for (char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

struct ReplyCase {
  const char* name;
  std::string raw;  // the bytes Tally sends
  std::size_t batch_size;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<ReplyCase> reply_cases() {
  std::vector<ReplyCase> cases;
  cases.push_back({"three_batches", reply_of(1, 1001), 500});
  cases.push_back({"one_batch_is_the_reply_unchanged", reply_of(1, 7), 500});
  cases.push_back({"batches_of_one", reply_of(1, 5), 1});
  cases.push_back(
      {"stray_alterid_between_blocks", reply_of(1, 4, "\r\n<ALTERID>99999</ALTERID>\r\n"), 2});
  std::string unclosed_last = reply_of(1, 6);
  unclosed_last.replace(unclosed_last.rfind("</VOUCHER>"), 10, "</VOUCHER >");
  cases.push_back({"last_voucher_closed_by_none", unclosed_last, 2});
  std::string opening_inside = reply_of(1, 6);
  opening_inside.replace(opening_inside.find("</VOUCHER>", opening_inside.find("v-3")), 10, "");
  cases.push_back({"voucher_opening_inside_a_block", opening_inside, 2});
  std::string windows1252 = reply_of(1, 9);
  windows1252.replace(windows1252.find("₹"), std::string("₹").size(), "\xE9\x80\x81");
  cases.push_back({"windows_1252_bytes", windows1252, 4});
  // Tags in other cases, with attributes or odd names, an element left open: each search keeps
  // its own rules (ALTERID and DATE in any case, VOUCHER exactly).
  std::string odd_tags = reply_of(1, 8);
  odd_tags.replace(odd_tags.find("<ALTERID>2</ALTERID>"), 20,
                   "<alterid TYPE=\"Number\"> 91</Alterid><ALTERID>x7</ALTERID>");
  odd_tags.replace(odd_tags.find("<DATE>"), 6, "<Date TYPE=\"Date\">");
  odd_tags.replace(odd_tags.find("<DATE>", odd_tags.find("v-4")), 6, "<DATEX><DATE>");
  odd_tags.insert(odd_tags.find("<VOUCHER REMOTEID=\"v-6\""),
                  "<voucher><DATE>19990101</DATE><ALTERID>500</ALTERID></voucher>\r\n");
  odd_tags.insert(odd_tags.find("</VOUCHER>", odd_tags.find("v-7")), "<ALTERID>600");
  cases.push_back({"tags_in_other_cases_and_odd_elements", odd_tags, 3});
  cases.push_back({"line_error_and_no_voucher",
                   "<ENVELOPE><LINEERROR>Could not find Company 'X'</LINEERROR></ENVELOPE>", 500});
  cases.push_back({"line_error_never_closed", "<ENVELOPE><LINEERROR>Bad TDL" + reply_of(1, 3), 2});
  cases.push_back({"no_voucher_at_all", kHeader + kFooter, 500});
  const std::string unicode = reply_of(1, 9).insert(kHeader.size(), "<!-- Müller 𝄞 -->");
  cases.push_back({"utf16_little_endian_with_mark", utf16(unicode, false, true), 4});
  cases.push_back({"utf16_little_endian_without_mark", utf16(unicode, false, false), 4});
  cases.push_back({"utf16_big_endian_with_mark", utf16(unicode, true, true), 4});
  const std::string whole = reply_of(1, 6);
  cases.push_back({"cut_after_a_voucher", whole.substr(0, whole.find("v-4")), 2});
  cases.push_back({"not_a_tally_export", "<!DOCTYPE html><html><body>It works</body></html>", 2});
  cases.push_back({"empty", "", 500});
  return cases;
}

std::chrono::system_clock::time_point fixed_time() {
  return std::chrono::sys_days{std::chrono::year{2026} / 3 / 4};
}

// A disk of ample room that notes being asked for its free space: only a spool file asks it,
// before its first bytes are written, so a reply that asked it went to a spool file.
class WatchedDisk {
 public:
  DiskSpaceQuery query() {
    return [this](const std::filesystem::path&) {
      asked_ = true;
      constexpr std::uintmax_t kRoom = std::uintmax_t{1} << 40;
      return std::filesystem::space_info{kRoom, kRoom, kRoom};
    };
  }
  bool spool_written() const { return asked_; }

 private:
  bool asked_ = false;
};

// The reply through the spooler, handed over in pieces of `piece` bytes (0: all at once).
// With `announced`, the spooler is first told that length, as the reply's Content-Length.
VoucherReply spool_in_pieces(const std::string& raw, std::size_t piece, std::size_t batch_size,
                             const std::filesystem::path& folder, std::size_t threshold,
                             std::optional<std::uint64_t> announced = std::nullopt,
                             DiskSpaceQuery disk = {}) {
  ReplySpooler spooler({folder, threshold, batch_size, std::move(disk)});
  if (announced) spooler.expect_length(*announced);
  if (piece == 0) piece = raw.size() + 1;
  for (std::size_t at = 0; at < raw.size(); at += piece)
    spooler.take(std::string_view(raw).substr(at, piece));
  return spooler.finish();
}

std::vector<std::string> bundles_of(const VoucherBatchSource& batches) {
  std::vector<std::string> bundles;
  BatchText text;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    batches.read_batch(i, text);
    bundles.push_back(build_bundle("42", "vouchers", text.pieces, fixed_time()));
  }
  return bundles;
}

void expect_same(const VoucherReply& spooled, const VoucherReply& memory) {
  const VoucherBatchSource& a = spooled.batches();
  const VoucherBatchSource& b = memory.batches();
  EXPECT_EQ(spooled.size(), memory.size());
  EXPECT_EQ(spooled.line_error(), memory.line_error());
  EXPECT_EQ(spooled.fault(), memory.fault());
  EXPECT_EQ(spooled.date_range(), memory.date_range());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a.total_vouchers(), b.total_vouchers());
  EXPECT_EQ(a.has_unblocked_vouchers(), b.has_unblocked_vouchers());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a.voucher_count(i), b.voucher_count(i)) << "batch " << i;
    EXPECT_EQ(a.max_alterid(i), b.max_alterid(i)) << "batch " << i;
  }
  EXPECT_EQ(bundles_of(a), bundles_of(b));
}

class SpooledReply : public testing::TestWithParam<ReplyCase> {
 protected:
  test::TempDir dir_;
};

TEST_P(SpooledReply, GivesTheUploadsOfTheReplyHeldInMemory) {
  const ReplyCase& c = GetParam();
  const VoucherReply memory = VoucherReply::in_memory(decode_tally_reply(c.raw), c.batch_size);
  for (std::size_t piece : {0, 1, 3, 9, 10, 11, 4096}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
    WatchedDisk spooled_disk;
    const VoucherReply spooled = spool_in_pieces(c.raw, piece, c.batch_size, dir_.path(), 0,
                                                 std::nullopt, spooled_disk.query());
    EXPECT_EQ(spooled_disk.spool_written(), !c.raw.empty());
    expect_same(spooled, memory);
    // Under the threshold the reply stays in memory, decoded as tally_post decodes.
    WatchedDisk kept_disk;
    const VoucherReply kept = spool_in_pieces(c.raw, piece, c.batch_size, dir_.path(), 1 << 20,
                                              std::nullopt, kept_disk.query());
    EXPECT_FALSE(kept_disk.spool_written());
    expect_same(kept, memory);
    // Announced above the threshold, it is spooled from its first byte; in UTF-16, whose decoded
    // size is another, it is held as usual.
    WatchedDisk announced_disk;
    const VoucherReply announced = spool_in_pieces(c.raw, piece, c.batch_size, dir_.path(), 1 << 20,
                                                   2 << 20, announced_disk.query());
    EXPECT_EQ(announced_disk.spool_written(),
              !c.raw.empty() && !std::string_view(c.name).starts_with("utf16"));
    expect_same(announced, memory);
  }
  // Whatever happened, no spool file stays in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// Whether a reply counts as Tally's whole answer, the same in memory and spooled.
TEST(SpooledReplyFault, OnlyAWholeEnvelopeWithoutErrorIsTallysAnswer) {
  test::TempDir dir;
  const std::map<std::string, std::string> expected = {
      {"three_batches", ""},
      {"line_error_and_no_voucher", "Tally reported an error: Could not find Company 'X'"},
      {"no_voucher_at_all", ""},
      {"empty", "the reply is empty"},
      {"utf16_little_endian_without_mark", ""},
      {"utf16_big_endian_with_mark", ""},
      {"cut_after_a_voucher", "the reply ends before </ENVELOPE>, cut off; it ends \"…"},
      {"not_a_tally_export",
       "the reply is not a Tally export; it begins \"<!DOCTYPE html><html><body>It works</body>"
       "</html>\""},
  };
  for (const ReplyCase& c : reply_cases()) {
    const auto it = expected.find(c.name);
    if (it == expected.end()) continue;
    const VoucherReply reply = spool_in_pieces(c.raw, 7, c.batch_size, dir.path(), 0);
    const std::string fault = reply.fault().value_or("");
    EXPECT_EQ(fault.substr(0, it->second.size()), it->second) << c.name << ": " << fault;
    EXPECT_EQ(fault.empty(), it->second.empty()) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, SpooledReply, testing::ValuesIn(reply_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpooledReplyText, ALargeReplyWithoutVouchersIsNeverSentWhole) {
  test::TempDir dir;
  const std::string raw = kHeader + std::string(5000, ' ') + kFooter;
  WatchedDisk disk;
  const VoucherReply spooled =
      spool_in_pieces(raw, 512, 500, dir.path(), 1024, std::nullopt, disk.query());
  ASSERT_TRUE(disk.spool_written());
  EXPECT_EQ(spooled.batches().total_vouchers(), 0u);
  // Sent as an empty history it would clear the portal's vouchers with a text that is none.
  EXPECT_THROW(static_cast<void>(spooled.whole_text()), std::runtime_error);
}

TEST(SpooledReplyText, ATextThatNeverClosesAVoucherIsRefusedNotHeld) {
  VoucherStreamScanner scanner(500, 64 << 10);
  scanner.feed(kHeader + voucher(1));
  const std::string open = "<VOUCHER>" + std::string(40 << 10, 'x');
  scanner.feed(open);
  try {
    scanner.feed(open);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("without a </VOUCHER>"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace orvane
