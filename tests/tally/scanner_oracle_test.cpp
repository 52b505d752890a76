// The scanners against plain pattern-engine versions of the same patterns, on small inputs built
// to hit the hard cases: openings without closings, '>' far away, runs across lines, tags in
// mixed case. std::regex is used only here, as an oracle, never in the agent.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "app/text_utils.h"
#include "tally/company_list_scanner.h"
#include "tally/reply_scanner.h"
#include "tally/voucher_batches.h"

namespace orvane {
namespace {

// For the patterns whose tags count in any case. The voucher patterns do without it, so
// "<voucher>" opens no block there.
constexpr auto kAnyCase = std::regex::ECMAScript | std::regex::icase;

// A smatch holds iterators into text and not a copy, so the string passed in must outlive the
// returned matches. Matches come from left to right and do not overlap.
std::vector<std::smatch> all_matches(const std::string& text, const std::regex& re) {
  return {std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()};
}

// Up to batch_size blocks, the reply comes back whole, with any text between the blocks. Beyond
// that, each batch is the text before the first block, its own blocks, and the text after the
// last, and what lay between blocks is dropped. With size 2, "h", block a, "s1", block b, "s2",
// block c, "f" gives h-a-b-f and h-c-f.
std::vector<std::string> oracle_batches(const std::string& reply, std::size_t batch_size) {
  // The lookahead refuses longer names such as VOUCHERTYPENAME, and the lazy run ends at the
  // nearest closing, so a nested voucher ends its outer block early. [\s\S] is used because a dot
  // would stop at line ends.
  static const std::regex block("<VOUCHER(?!\\w)[\\s\\S]*?</VOUCHER>");
  const auto blocks = all_matches(reply, block);
  // Also covers a reply without vouchers, so front() and back() below are not called on an empty
  // vector.
  if (blocks.size() <= batch_size) return {reply};
  const std::string header = reply.substr(0, blocks.front().position());
  const auto& last = blocks.back();
  const std::string footer = reply.substr(last.position() + last.length());
  std::vector<std::string> batches;
  for (std::size_t i = 0; i < blocks.size(); i += batch_size) {
    std::string text = header;
    // The bound is the smaller of the two because the last batch may be short: three blocks in
    // twos end with a batch of one.
    for (std::size_t k = i; k < std::min(blocks.size(), i + batch_size); ++k)
      text += blocks[k].str();
    batches.push_back(text + footer);
  }
  return batches;
}

std::string oracle_max_alterid(const std::string& reply) {
  // The opening runs to the first '>' even across another tag. In
  // "<ALTERID<DATE>20240101</DATE>5</ALTERID>" it ends with the '>' of DATE, which leaves the
  // content "20240101</DATE>5": not all digits, so it does not count.
  static const std::regex element("<ALTERID[^>]*>([\\s\\S]*?)</ALTERID>", kAnyCase);
  static const std::regex digits("[0-9]+");
  AlterId highest;
  for (const auto& m : all_matches(reply, element)) {
    const std::string content(trim(m[1].str()));
    // The full match guarantees at least one character and digits only, which is what lets the
    // result of from_digits be dereferenced unchecked. With no such element, highest keeps its
    // initial zero.
    if (std::regex_match(content, digits))
      highest = std::max(highest, *AlterId::from_digits(content));
  }
  return highest.str();
}

std::optional<std::pair<std::string, std::string>> oracle_date_range(const std::string& reply) {
  static const std::regex element("<DATE[^>]*>([\\s\\S]*?)</DATE>", kAnyCase);
  static const std::regex eight_digits("[0-9]{8}");
  std::vector<std::string> dates;
  for (const auto& m : all_matches(reply, element)) {
    const std::string content(trim(m[1].str()));
    // The whole content must be eight digits, not merely contain them:
    // "<DATE>20240101<DATE>20250101</DATE>" is one element whose content holds a tag, so it yields
    // no date at all.
    if (std::regex_match(content, eight_digits)) dates.push_back(content);
  }
  if (dates.empty()) return std::nullopt;
  // The dates are compared as text, which gives number order because each has exactly eight
  // digits. Whether they exist in a calendar is not checked.
  return std::pair{*std::min_element(dates.begin(), dates.end()),
                   *std::max_element(dates.begin(), dates.end())};
}

std::vector<TallyCompany> oracle_companies(const std::string& reply) {
  // Unlike a voucher block, this one needs the '>' of its opening before the search for the
  // closing starts. The lookahead refuses COMPANYS but lets COMPANY.LIST through, as a dot is no
  // word character.
  static const std::regex block("<COMPANY(?!\\w)[^>]*>[\\s\\S]*?</COMPANY>", kAnyCase);
  // Not tied to the start of an attribute name, so it also matches the end of RESERVEDNAME. The
  // plus demands a character, so an empty value is skipped and the search goes on to the next
  // NAME.
  static const std::regex name_attribute("NAME=\"([^\"]+)\"", kAnyCase);
  // The tag may span lines but its content may not. In "<NAME>A<NAME x\n>A2</NAME>", with \n a
  // line end, the first NAME fails at the break inside the second tag, and the second gives "A2".
  static const std::regex name_child("<NAME[^>]*>([^\\n]*?)</NAME>", kAnyCase);
  static const std::regex guid_child("<GUID[^>]*>([^\\n]*?)</GUID>", kAnyCase);
  std::vector<TallyCompany> companies;
  for (const auto& b : all_matches(reply, block)) {
    const std::string text = b.str();
    std::smatch m;
    std::string name;
    // Searched in the block's text alone, so a closing tag in a later company cannot complete a
    // child of this one. The first attribute match wins even when it sits on a child element.
    if (std::regex_search(text, m, name_attribute))
      name = m[1].str();
    else if (std::regex_search(text, m, name_child))
      name = m[1].str();
    std::string guid;
    if (std::regex_search(text, m, guid_child)) guid = trim(m[1].str());
    // Trimming decides only whether there is a name; the name is kept with its blanks, while the
    // guid was trimmed above. A name attribute of blanks drops the block, without falling back to
    // a NAME child.
    if (!trim(name).empty()) companies.push_back({name, guid});
  }
  return companies;
}

std::optional<std::string> oracle_line_error(const std::string& reply) {
  static const std::regex tag("<LINEERROR>", kAnyCase);
  static const std::regex pair("<LINEERROR>([\\s\\S]*?)</LINEERROR>", kAnyCase);
  // The tag must be exact apart from case: one with an attribute is not an error report.
  if (!std::regex_search(reply, tag)) return std::nullopt;
  std::smatch m;
  if (std::regex_search(reply, m, pair)) return std::string(trim(m[1].str()));
  // Reached when the error is never closed. The cut comes before the trim, so leading blanks use
  // up part of the 200 characters: two blanks and the eleven of the tag leave 187 for the text
  // after it.
  return std::string(trim(utf8_prefix(reply, 200)));
}

// Runs every scanner on the same reply, whichever tags it was built from, so a fragment meant for
// one is also tried on the others. The trace adds the reply to each failure message.
void expect_same_as_oracle(const std::string& reply) {
  static const std::regex voucher_block("<VOUCHER(?!\\w)[\\s\\S]*?</VOUCHER>");
  static const std::regex ledger("<LEDGER", kAnyCase), stock_item("<STOCKITEM", kAnyCase);
  SCOPED_TRACE(reply);
  // Two per batch is small enough that three vouchers already force a split, which short inputs
  // can reach.
  const std::vector<std::string> expected = oracle_batches(reply, 2);
  EXPECT_EQ(count_vouchers(reply), all_matches(reply, voucher_block).size());
  const VoucherBatches batches = split_vouchers_xml(reply, 2);
  // Fatal, so that the loop below does not index past the batches. It leaves only this function;
  // the calling test goes on.
  ASSERT_EQ(batches.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(batches.text(i), expected[i]);
  EXPECT_EQ(extract_max_alterid(reply).str(), oracle_max_alterid(reply));
  EXPECT_EQ(extract_date_range(reply), oracle_date_range(reply));
  EXPECT_EQ(parse_companies(reply), oracle_companies(reply));
  EXPECT_EQ(has_ledgers(reply), std::regex_search(reply, ledger));
  EXPECT_EQ(has_stock_items(reply), std::regex_search(reply, stock_item));
  EXPECT_EQ(tally_line_error(reply), oracle_line_error(reply));
}

TEST(ScannerOracle, HandPickedHardCases) {
  // An unclosed quote shows how far a match can run: in the case with H, the opening takes the '>'
  // of the first closing tag, the block reaches the second closing, and the name becomes
  // everything from H up to the quote before I.
  const std::string cases[] = {
      "<ALTERID<DATE>20240101</DATE>5</ALTERID>",
      "<ALTERID</ALTERID>5</ALTERID>",
      "<ALTERID>1<ALTERID>2</ALTERID>3</ALTERID>",
      "<ALTERID>4</ALTERID><ALTERID x>5",
      "<ALTERID\r\nTYPE=\"Number\"\r\n>\r\n 6\r\n</ALTERID>",
      "<DATE>20240101<DATE>20250101</DATE></DATE>",
      "<DATEX>19990101</DATE><DATE>20240101</DATE>",
      "<COMPANY <NAME>A</NAME></COMPANY>",
      "<COMPANY><NAME>A\n</NAME><NAME>B</NAME></COMPANY>",
      "<COMPANY><NAME>A\n</NAME>\n<NAME>B</NAME>\n</COMPANY>",
      "<COMPANY><NAME\n>C</NAME></COMPANY>",
      "<COMPANY><NAME>A<NAME>A2\n<NAME>B</NAME></COMPANY>",
      "<COMPANY><NAME>A<NAME x\n>A2</NAME></COMPANY>",
      "<COMPANY><NAME<NAME>D</NAME></COMPANY>",
      "<COMPANY><NAME>E</COMPANY><COMPANY></NAME></COMPANY>",
      "<COMPANY NAME=\"\" X NAME=\"F\"></COMPANY>",
      "<COMPANY NAME=\"G></COMPANY>\"></COMPANY>",
      "<COMPANY NAME=\"H</COMPANY><COMPANY NAME=\"I\"></COMPANY>",
      "<COMPANY.LIST NAME=\"J\"></COMPANY>",
      "<COMPANY\r\nNAME=\"K\"\r\n></COMPANY>",
      "<COMPANYS>x</COMPANY><COMPANY NAME=\"L\"></COMPANY>",
      "<COMPANY><GUID>a\n</GUID><GUID>b</GUID><NAME>M</NAME></COMPANY>",
      "<VOUCHER><VOUCHER>x</VOUCHER></VOUCHER><VOUCHER>y</VOUCHER><VOUCHER>z</VOUCHER>",
      "h<VOUCHER>a</VOUCHER>s1<VOUCHER>b</VOUCHER>s2<VOUCHER>c</VOUCHER>f<VOUCHER>open",
      "<VOUCHERTYPENAME>x</VOUCHER><VOUCHER TYPE=\"x\">y</VOUCHER>",
      "<LINEERROR><LINEERROR>a</LINEERROR>",
      "<LINEERROR x><LINEERROR>b",
      "</LINEERROR><LINEERROR>c",
  };
  for (const std::string& reply : cases) expect_same_as_oracle(reply);
}

TEST(ScannerOracle, RandomMixturesOfTagFragments) {
  // Several openings lack their '>', so that a stray one from a later fragment completes them,
  // perhaps far away or on another line.
  const std::vector<std::string> fragments = {"<VOUCHER",
                                              "<VOUCHER>",
                                              "</VOUCHER>",
                                              "<voucher>",
                                              "</voucher>",
                                              "<VOUCHERTYPENAME>",
                                              "<ALTERID",
                                              "<alterid>",
                                              "</ALTERID>",
                                              "</AlterId>",
                                              "<DATE",
                                              "<date>",
                                              "</DATE>",
                                              "</date>",
                                              "<COMPANY",
                                              "<company ",
                                              "</COMPANY>",
                                              "</company>",
                                              "<COMPANYX>",
                                              "<NAME",
                                              "<name>",
                                              "</NAME>",
                                              "</Name>",
                                              "<GUID>",
                                              "</GUID>",
                                              "NAME=\"",
                                              "name=\"",
                                              "RESERVEDNAME=\"\"",
                                              "\"",
                                              ">",
                                              "<",
                                              "\n",
                                              "\r\n",
                                              " ",
                                              "x",
                                              "Acme",
                                              "12",
                                              "20240101",
                                              "19991231",
                                              "007",
                                              "-5",
                                              "12a",
                                              "=",
                                              "<LINEERROR>",
                                              "</LINEERROR>",
                                              "<lineerror>",
                                              "<LINEERROR x>",
                                              "<LEDGER",
                                              "<stockitem",
                                              "/",
                                              "_",
                                              "99999999999999999999999"};
  // A fixed seed makes a failing reply come up again on the next run. The engine's numbers are set
  // by the standard but the distribution's mapping is not, so another standard library may build
  // other replies.
  std::mt19937 random(20240415);
  // Both bounds are inclusive, hence the minus one; a length of at least 1 means no reply is
  // empty.
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1), length(1, 30);
  for (int n = 0; n < 1500; ++n) {
    std::string reply;
    for (std::size_t k = length(random); k > 0; --k) reply += fragments[pick(random)];
    expect_same_as_oracle(reply);
    // Sees failures recorded inside expect_same_as_oracle as well, and stops at the first bad
    // reply instead of reporting on up to 1500.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace orvane
