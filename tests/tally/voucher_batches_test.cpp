/*
 * Tests the cutting of an XML reply into batches of voucher blocks, and the counting of such
 * blocks in a text. Small builders make a reply of numbered vouchers and, separately, the exact
 * text a batch should have, so expected values do not come from the code under test. The batch
 * tests pass a reply to split_vouchers_xml and query the result by batch index for its text, size,
 * voucher count and highest ALTERID. The result refers to the reply's own characters, so each test
 * keeps the reply alive while it reads batches. Malformed tags are covered too, as they decide
 * what counts as a block.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tally/reply_scanner.h"
#include "tally/voucher_batches.h"

namespace orvane {
namespace {

// Ends right where the first block starts, just as kFooter begins right after the last one. A
// batch's expected text is therefore these two strings with blocks between them.
const std::string kHeader = "<ENVELOPE>\r\n <BODY>\r\n  <DATA>\r\n   <COLLECTION>\r\n";
const std::string kFooter = "\r\n   </COLLECTION>\r\n  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n";

// The same n goes into REMOTEID and ALTERID, so a batch's last voucher number is also its expected
// highest ALTERID. The line breaks inside the block belong to it and must survive the cut.
std::string voucher(int n) {
  return "<VOUCHER REMOTEID=\"v-" + std::to_string(n) + "\" VCHTYPE=\"Sales\">\r\n     <ALTERID>" +
         std::to_string(n) + "</ALTERID>\r\n    </VOUCHER>";
}

// A reply of n voucher blocks with indentation between them, as Tally writes it.
std::string reply_with(int n) {
  std::string reply = kHeader;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) reply += "\r\n    ";
    reply += voucher(i);
  }
  return reply + kFooter;
}

// Unlike reply_with, puts nothing between blocks: a reply that is cut loses its separators.
std::string batch_of(int first, int last) {
  std::string text = kHeader;
  for (int i = first; i <= last; ++i) text += voucher(i);
  return text + kFooter;
}

TEST(VoucherBatches, CutsBeyondBatchSizeRepeatingHeaderAndFooterWithoutSeparators) {
  const std::string reply = reply_with(1001);
  const VoucherBatches batches = split_vouchers_xml(reply, 500);
  // Stops the test here on a wrong count, since the loop below would otherwise ask for batches
  // that do not exist.
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches.total_vouchers(), 1001u);
  const std::string expected[] = {batch_of(1, 500), batch_of(501, 1000), batch_of(1001, 1001)};
  const std::size_t counts[] = {500, 500, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string text = batches.text(i);
    EXPECT_EQ(text, expected[i]) << "batch " << i;
    EXPECT_EQ(batches.text_size(i), text.size());
    EXPECT_EQ(batches.voucher_count(i), counts[i]);
    EXPECT_EQ(count_vouchers(text), counts[i]);
  }
}

TEST(VoucherBatches, PiecesMakeUpTheBatchText) {
  const std::string reply = reply_with(7);
  // Seven vouchers in threes give batches of 3, 3 and 1, so the last valid index is 2 and text(3)
  // must throw.
  const VoucherBatches batches = split_vouchers_xml(reply, 3);
  ASSERT_EQ(batches.size(), 3u);
  for (std::size_t i = 0; i < batches.size(); ++i) {
    std::string joined;
    batches.for_each_piece(i, [&](std::string_view piece) {
      // Pieces are views into the reply, never copies.
      EXPECT_GE(piece.data(), reply.data());
      EXPECT_LE(piece.data() + piece.size(), reply.data() + reply.size());
      joined += piece;
    });
    EXPECT_EQ(joined, batches.text(i));
  }
  EXPECT_THROW(batches.text(3), std::out_of_range);
}

TEST(VoucherBatches, UpToBatchSizeGivesTheReplyUnchanged) {
  struct Case {
    std::string reply;
    long long batch_size;
    std::size_t vouchers;
  };
  const Case cases[] = {
      {reply_with(500), 500, 500},
      {reply_with(0), 500, 0},
      {reply_with(1), 1, 1},
      {"", 500, 0},
      {"<ENVELOPE><VOUCHER>never closed</ENVELOPE>", 500, 0},
      // Without blocks no batch needs forming, so no batch size is wrong.
      {reply_with(0), 0, 0},
      {reply_with(0), -3, 0},
  };
  for (const Case& c : cases) {
    const VoucherBatches batches = split_vouchers_xml(c.reply, c.batch_size);
    // The reply is shortened in the message because the largest case holds 500 vouchers.
    ASSERT_EQ(batches.size(), 1u) << c.reply.substr(0, 60);
    EXPECT_EQ(batches.text(0), c.reply);
    EXPECT_EQ(batches.voucher_count(0), c.vouchers);
    EXPECT_EQ(batches.total_vouchers(), c.vouchers);
  }
}

TEST(VoucherBatches, BatchSizeBelowOneWithBlocksIsAnError) {
  // Two blocks are present, so batches must be formed and the size matters, unlike in the cases
  // with no blocks.
  const std::string reply = reply_with(2);
  for (long long size : {0LL, -1LL, -500LL})
    EXPECT_THROW(split_vouchers_xml(reply, size), std::invalid_argument) << size;
}

TEST(VoucherBatches, DefaultBatchSizeIs500) {
  const std::string reply = reply_with(501);
  EXPECT_EQ(split_vouchers_xml(reply).size(), 2u);
}

// The watermark may take a batch's ALTERID only from inside its voucher blocks, and only below
// the ALTERID of any voucher the portal stores no block of its own for.
TEST(VoucherBatches, MaxAlterIdCountsOnlyWhatTheBlocksDeliver) {
  // Builds a voucher whose closing tag is not the exact one, so it does not end a block there.
  const auto odd = [](const std::string& alterid, const std::string& closer) {
    return "<VOUCHER REMOTEID=\"odd\">" + alterid + closer;
  };
  struct Case {
    const char* what;
    std::string reply;
    long long batch_size;
    std::vector<std::string> max_alterids;
  };
  // In the lower-case example, the unclosed voucher has ALTERID 4: batch one may report 3, but 5
  // is not below 4, so batch two reports 0. In the one after it, the first block runs on to
  // voucher 2's closing tag and swallows it; only values below 2 count, which leaves 1 and rules
  // out 3. An unclosed voucher with no ALTERID gives no limit to stay below, so every batch
  // reports 0.
  const Case cases[] = {
      {"per batch", reply_with(5), 2, {"2", "4", "5"}},
      {"whole reply", reply_with(5), 500, {"5"}},
      {"no blocks", reply_with(0) + "<ALTERID>9</ALTERID>", 500, {"0"}},
      {"stray between blocks",
       kHeader + voucher(1) + "<ALTERID>99999</ALTERID>" + voucher(2) + kFooter,
       1,
       {"1", "2"}},
      {"header and footer",
       "<ALTERID>99999</ALTERID>" + kHeader + voucher(1) + kFooter + "<ALTERID>88888</ALTERID>",
       500,
       {"1"}},
      {"last closed with a blank",
       kHeader + voucher(1) + voucher(2) + odd("<ALTERID>3</ALTERID>", "</VOUCHER >") + kFooter,
       500,
       {"2"}},
      // Edited vouchers come early in Tally's order with higher ALTERIDs than the last one.
      {"last closed in lower case below edited ones",
       kHeader + voucher(3) + voucher(5) + odd("<ALTERID>4</ALTERID>", "</voucher>") + kFooter,
       1,
       {"3", "0"}},
      {"closed oddly, taken into the next block",
       kHeader + odd("<ALTERID>1</ALTERID>", "</VOUCHER >") + voucher(2) + voucher(3) + kFooter,
       500,
       {"1"}},
      {"unclosed without an ALTERID",
       kHeader + voucher(1) + voucher(2) + odd("", "</VOUCHER >") + kFooter,
       1,
       {"0", "0"}},
  };
  for (const Case& c : cases) {
    const VoucherBatches batches = split_vouchers_xml(c.reply, c.batch_size);
    // Comparing whole vectors checks the number of batches as well as each value.
    std::vector<std::string> got;
    for (std::size_t i = 0; i < batches.size(); ++i) got.push_back(batches.max_alterid(i).str());
    EXPECT_EQ(got, c.max_alterids) << c.what;
  }
}

TEST(CountVouchers, CountsOnlyUpperCaseVoucherElements) {
  struct Case {
    const char* reply;
    std::size_t count;
  };
  // The character after the tag name decides: a blank, line break, slash or closing bracket ends
  // it, while a letter, digit, underscore or non-ASCII byte makes it another element. Both tags
  // must be in upper case, and an opening tag without a closing one counts for nothing.
  const Case cases[] = {
      {"<VOUCHER>a</VOUCHER><VOUCHER VCHTYPE=\"Sales\">b</VOUCHER>", 2},
      {"<VOUCHERTYPENAME>Sales</VOUCHERTYPENAME>", 0},
      {"<VOUCHERTYPENAME>Sales</VOUCHERTYPENAME><VOUCHER>x</VOUCHER>", 1},
      {"<voucher>x</voucher>", 0},
      {"<Voucher>x</VOUCHER>", 0},
      {"<VOUCHER>x</voucher>", 0},
      {"<VOUCHER\r\n>x</VOUCHER>", 1},
      {"<VOUCHER>", 0},
      {"<VOUCHER", 0},
      // The shortest run: the first closing tag ends the block.
      {"<VOUCHER><VOUCHER>x</VOUCHER></VOUCHER>", 1},
      {"<VOUCHER>a</VOUCHER><VOUCHER>no closing", 1},
      {"<VOUCHER_X>a</VOUCHER>", 0},
      {"<VOUCHER2>a</VOUCHER>", 0},
      {"<VOUCHER\xC3\xA9>a</VOUCHER>", 0},  // a non-ASCII letter continues the name
      {"<VOUCHER/>a</VOUCHER>", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(count_vouchers(c.reply), c.count) << c.reply;
}

}  // namespace
}  // namespace orvane
