// The simulator's generated data: benchmarks, sync tests and the demo rely on it being
// reproducible and on edits behaving as saves in Tally do.
#include <gtest/gtest.h>

#include <set>

#include "dataset.h"
#include "reply_encoding.h"
#include "sim_text.h"

namespace orvane::sim {
namespace {

// The tests below count on these numbers: 60 vouchers a company is where the expected 60, and the
// 63 after three adds, come from.
DatasetSizes small_sizes() {
  DatasetSizes sizes;
  sizes.vouchers = 60;
  sizes.ledgers = 15;
  sizes.stock_items = 4;
  return sizes;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(TallyDataset, SameSeedGivesTheSameReplies) {
  const auto a = generate_companies(7, small_sizes());
  const auto b = generate_companies(7, small_sizes());
  const auto other = generate_companies(8, small_sizes());
  // An ASSERT, not an EXPECT, because the loop below indexes three vectors by the size of this
  // one.
  ASSERT_EQ(a.size(), 4u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(render_vouchers(a[i], 0), render_vouchers(b[i], 0));
    EXPECT_EQ(render_ledgers(a[i]), render_ledgers(b[i]));
    EXPECT_NE(render_vouchers(a[i], 0), render_vouchers(other[i], 0));
  }
}

TEST(TallyDataset, FixedCompaniesCoverTheAwkwardCases) {
  const auto companies = generate_companies(1, small_sizes());
  EXPECT_EQ(companies[1].name, "Sharma & Sons <Retail>");
  EXPECT_TRUE(companies[2].name_as_child);
  EXPECT_TRUE(companies[3].stock_items.empty());
  // The function takes pointers, so the list can be any choice of companies; the fourth is left
  // out here. Markup characters in a name must come out escaped, while the apostrophe and the
  // accented letters stay as they are.
  const std::string list = render_company_list({&companies[0], &companies[1], &companies[2]});
  EXPECT_NE(list.find("<COMPANY NAME=\"Sharma &amp; Sons &lt;Retail&gt;\""), std::string::npos);
  EXPECT_NE(list.find("<NAME>Müller's Café</NAME>"), std::string::npos);
  // A filter of 0 lets all 60 vouchers through, and a company without stock items must write none
  // of them with inventory entries.
  const std::string vouchers = render_vouchers(companies[3], 0);
  EXPECT_EQ(count_of(vouchers, "<VOUCHER REMOTEID="), 60u);
  EXPECT_EQ(count_of(vouchers, "<INVENTORYENTRIES.LIST>"), 0u);
  EXPECT_NE(vouchers.find("\r\n    </VOUCHER>\r\n"), std::string::npos);
}

TEST(TallyDataset, PiecesJoinToTheWholeReplyUnderAnyFilter) {
  const Company company = generate_company(3, 0, small_sizes());
  const std::uint64_t max = company.max_alter_id;
  // The four filters leave everything, the last ten, nothing, and whatever a number of 40 digits,
  // far beyond 64 bits, is read as. The dereference relies on whole_number giving a value even for
  // that one.
  for (const std::uint64_t above :
       {std::uint64_t{0}, company.max_alter_id - 10, max,
        *sim_text::whole_number("1234567890123456789012345678901234567890")}) {
    const std::string whole = render_vouchers(company, above);
    std::string joined;
    VoucherReplyPieces pieces(company, above, 100);
    // An empty piece means the end, so a piece that came out empty in mid-reply would drop the
    // rest and fail the comparison.
    for (auto piece = pieces.next(); !piece.empty(); piece = pieces.next()) joined += piece;
    EXPECT_EQ(joined, whole) << above;
  }
  // The filter is strict: above max - 10 leaves max - 9 to max, ten vouchers. The space in
  // "<VOUCHER " keeps longer tag names that begin the same way out of the count.
  EXPECT_EQ(count_of(render_vouchers(company, company.max_alter_id - 10), "<VOUCHER "), 10u);
  EXPECT_EQ(render_vouchers(company, max), render_empty_collection());
}

TEST(TallyDataset, EditsRaiseAlterIdsAboveEveryOtherAndAddsAppend) {
  Company company = generate_company(5, 0, small_sizes());
  const std::uint64_t before = company.max_alter_id;
  ASSERT_EQ(edit_vouchers(company, 5), 5u);
  // Collecting master ids shows that five different vouchers were edited. One edited twice would
  // hold only its latest ALTERID and leave four entries here.
  std::set<std::uint32_t> edited_masters;
  for (const Voucher& voucher : company.vouchers)
    if (voucher.alter_id > before) edited_masters.insert(voucher.master_id);
  EXPECT_EQ(edited_masters.size(), 5u);
  // Each edit takes exactly one new number, and editing adds no voucher.
  EXPECT_EQ(company.max_alter_id, before + 5);
  EXPECT_EQ(company.vouchers.size(), 60u);

  add_vouchers(company, 3);
  EXPECT_EQ(company.vouchers.size(), 63u);
  EXPECT_EQ(company.vouchers.back().master_id, 63u);
  // Five edits and three adds have used eight numbers, so the last voucher added holds before + 8,
  // and the filter below finds the same eight vouchers.
  EXPECT_EQ(company.vouchers.back().alter_id, before + 8);
  EXPECT_EQ(count_of(render_vouchers(company, before), "<VOUCHER "), 8u);
}

// The faults the agent's tests set: a stray ALTERID after the first voucher written, and the
// last voucher written (the last one above the filter, not the company's last) closed oddly.
TEST(TallyDataset, VoucherTextFaultsChangeOnlyTheirPlace) {
  Company company = generate_company(5, 0, small_sizes());
  const std::uint64_t before = company.max_alter_id;
  // Only the three edited vouchers pass the filter, so the faults have to count vouchers written
  // and not positions in the company.
  ASSERT_EQ(edit_vouchers(company, 3), 3u);
  VoucherTextFaults faults;
  faults.stray_alterid = 99999;
  faults.last_closer = "</voucher>";
  const std::string plain = render_vouchers(company, before);
  const std::string odd = render_vouchers(company, before, faults);

  // Twelve is the ten characters of the closing tag plus CR and LF, which puts this offset at the
  // start of the line after the first voucher.
  const std::size_t first_close = plain.find("</VOUCHER>\r\n") + 12;
  const std::size_t last_close = plain.rfind("</VOUCHER>");
  std::string expected = plain;
  // The later place is changed first, so that first_close still holds; inserting first would shift
  // last_close by the length of the new line.
  expected.replace(last_close, 10, "</voucher>");
  expected.insert(first_close, "    <ALTERID>99999</ALTERID>\r\n");
  EXPECT_EQ(odd, expected);
  EXPECT_EQ(count_of(odd, "<VOUCHER "), 3u);

  std::string joined;
  // The faults must also land in the same places when the reply is streamed in pieces.
  VoucherReplyPieces pieces(company, before, 100, faults);
  for (auto piece = pieces.next(); !piece.empty(); piece = pieces.next()) joined += piece;
  EXPECT_EQ(joined, odd);
  EXPECT_EQ(render_vouchers(company, before, {}), plain);
}

// A reply cut after a voucher, or broken off there by a LINEERROR, reads the same whatever the
// size of the pieces it is streamed in.
TEST(TallyDataset, CutAndLineErrorFallAfterTheSameVoucherInAnyPieces) {
  const Company company = generate_company(5, 0, small_sizes());
  VoucherTextFaults cut;
  cut.cut_after = 7;
  VoucherTextFaults line_error;
  line_error.line_error_after = 7;
  line_error.line_error_text = "Bad";
  for (const VoucherTextFaults& faults : {cut, line_error}) {
    const std::string whole = render_vouchers(company, 0, faults);
    EXPECT_EQ(count_of(whole, "</VOUCHER>"), 7u);
    // With pieces of 1, 100 and 5000 the count of vouchers written has to carry over from one
    // next() to the following one.
    for (std::size_t piece_size : {1u, 100u, 5000u}) {
      std::string joined;
      VoucherReplyPieces pieces(company, 0, piece_size, faults);
      for (auto piece = pieces.next(); !piece.empty(); piece = pieces.next()) joined += piece;
      EXPECT_EQ(joined, whole) << piece_size;
    }
  }
  // A cut ends on the closing tag itself, without its line break, whereas a LINEERROR follows a
  // complete line and the envelope is still closed.
  EXPECT_TRUE(render_vouchers(company, 0, cut).ends_with("</VOUCHER>"));
  EXPECT_TRUE(render_vouchers(company, 0, line_error)
                  .ends_with("</VOUCHER>\r\n    <LINEERROR>Bad</LINEERROR>\r\n   </COLLECTION>\r\n"
                             "  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n"));
}

TEST(TallyDataset, Windows1252KeepsWhatItCanAndMarksTheRest) {
  // The expected text is split after \x80 because a hex escape takes every hex digit that follows,
  // and the 5 would become part of it.
  EXPECT_EQ(utf8_to_windows1252("Müller's Café €5 – ok"),
            "M\xFCller's Caf\xE9 \x80"
            "5 \x96 ok");
  // One question mark stands for each code point, not each byte: the word has six code points in
  // 18 bytes of UTF-8.
  EXPECT_EQ(utf8_to_windows1252("नमस्ते"), "??????");
}

// Voucher replies announce the encoded length before converting: both must agree, surrogate
// pairs and the byte-order mark (at the start of a reply only) included.
TEST(TallyDataset, EncodedSizesMatchTheEncodedPieces) {
  const std::string text = "é😀<";  // U+00E9, U+1F600 beyond the basic plane
  struct Case {
    ReplyEncoding encoding;
    bool at_start;
    std::string expected;
  };
  // The UTF-16 strings hold zero bytes, so their lengths are given; otherwise they would end at
  // the first zero. Ten bytes are 2 for the mark, 2 for é, 4 for the surrogate pair D83D DE00 and
  // 2 for "<". Without the mark, eight remain.
  const Case cases[] = {
      {ReplyEncoding::utf16, true, std::string("\xFF\xFE\xE9\0\x3D\xD8\0\xDE<\0", 10)},
      {ReplyEncoding::utf16, false, std::string("\xE9\0\x3D\xD8\0\xDE<\0", 8)},
      {ReplyEncoding::utf16_nobom, true, std::string("\xE9\0\x3D\xD8\0\xDE<\0", 8)},
      {ReplyEncoding::windows1252, true, "\xE9?<"},
      {ReplyEncoding::utf8, true, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(reply_encoding_name(c.encoding)) + (c.at_start ? " at start" : ""));
    EXPECT_EQ(encode_reply_piece(text, c.encoding, c.at_start), c.expected);
    EXPECT_EQ(encoded_piece_size(text, c.encoding, c.at_start), c.expected.size());
  }
}

}  // namespace
}  // namespace orvane::sim
