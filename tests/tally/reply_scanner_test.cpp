#include "tally/reply_scanner.h"
#include "tally/company_list_scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(ExtractMaxAlterId, TakesTheHighestElementThatIsAllDigits) {
  struct Case {
    std::string reply;
    std::string highest;
  };
  const Case cases[] = {
      {"<ALTERID TYPE=\"Number\">\r\n   812 </ALTERID>", "812"},
      {"<alterid>90</alterid>", "90"},
      {"<AlterId>7</ALTERID><ALTERID>12</alterid>", "12"},
      {"<ALTERID>12a</ALTERID><ALTERID>-5</ALTERID><ALTERID>3</ALTERID>", "3"},
      {"<ALTERID>1 2</ALTERID><ALTERID></ALTERID><ALTERID> </ALTERID>", "0"},
      {"<ALTERID>+4</ALTERID><ALTERID>\xD9\xA3</ALTERID>", "0"},  // only the digits 0-9
      {"<VOUCHER><DATE>20240401</DATE></VOUCHER>", "0"},
      {"", "0"},
      {"<ALTERID>0009</ALTERID>", "9"},
      {"<ALTERID>9</ALTERID><ALTERID>10</ALTERID><ALTERID>2</ALTERID>", "10"},
      // Far beyond any machine word: read exactly, never overflowing.
      {"<ALTERID>5</ALTERID><ALTERID>1234567890123456789012345678901234567890</ALTERID>"
       "<ALTERID>999999999999999999999999999999999999999</ALTERID>",
       "1234567890123456789012345678901234567890"},
      // Nested at any depth.
      {"<V><L><X><ALTERID>41</ALTERID></X></L></V><ALTERID>40</ALTERID>", "41"},
      // The opening's name may run on, and the '>' taken is the first after it.
      {"<ALTERIDS>77</ALTERID>", "77"},
      {"<ALTERID>5</ALTERID>x<ALTERID>6", "5"},
      {"<ALTERID 8", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_max_alterid(c.reply).str(), c.highest) << c.reply;
}

TEST(ExtractDateRange, GivesEarliestAndLatestEightDigitDates) {
  using Range = std::optional<std::pair<std::string, std::string>>;
  struct Case {
    std::string reply;
    Range range;
  };
  const Case cases[] = {
      {"<DATE>20240415</DATE><X/><DATE> 20230110 </DATE>", Range{{"20230110", "20240415"}}},
      {"<date TYPE=\"Date\">\r\n20240102\r\n</Date>", Range{{"20240102", "20240102"}}},
      {"<DATE>2024-04-15</DATE><DATE>20240415</DATE>", Range{{"20240415", "20240415"}}},
      {"<DATE>2024-04-15</DATE><DATE>2024041</DATE><DATE>202404150</DATE>", std::nullopt},
      {"<VOUCHER><ALTERID>5</ALTERID></VOUCHER>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_date_range(c.reply), c.range) << c.reply;
}

TEST(ParseCompanies, ReadsNameFromAttributeThenChildAndGuidFromChild) {
  struct Case {
    std::string reply;
    std::vector<TallyCompany> companies;
  };
  const Case cases[] = {
      {"<COMPANY NAME=\"Acme Traders\" RESERVEDNAME=\"\">\r\n <GUID>g-1</GUID>\r\n</COMPANY>",
       {{"Acme Traders", "g-1"}}},
      // An empty RESERVEDNAME is no match; the NAME after it is, blanks and all.
      {"<COMPANY RESERVEDNAME=\"\" NAME=\" Acme \"><GUID> g-2 </GUID></COMPANY>",
       {{" Acme ", "g-2"}}},
      {"<COMPANY><NAME>  Acme  Co </NAME></COMPANY>", {{"  Acme  Co ", ""}}},
      // A non-empty longer attribute name ending in NAME wins when it comes first.
      {"<COMPANY RESERVEDNAME=\"Old\" NAME=\"New\"></COMPANY>", {{"Old", ""}}},
      {"<COMPANY>\r\n <NAME>Acme</NAME>\r\n <GUID>g-3</GUID>\r\n</COMPANY>", {{"Acme", "g-3"}}},
      {"<COMPANY><GUID>g-4</GUID></COMPANY>", {}},
      {"<COMPANY NAME=\"A &amp; B &#38; C\"></COMPANY>", {{"A &amp; B &#38; C", ""}}},
      {"<company name=\"Lower\"></Company>", {{"Lower", ""}}},
      // A NAME child whose closing tag lies on a later line is passed over.
      {"<COMPANY><NAME>Split\r\n</NAME><NAME TYPE=\"String\">Whole</NAME></COMPANY>",
       {{"Whole", ""}}},
      {"<COMPANY><GUID>\r\ng</GUID></COMPANY><COMPANY><NAME>B</NAME></COMPANY>", {{"B", ""}}},
      // A name attribute of blanks only leaves the block without a name.
      {"<COMPANY NAME=\"  \"><NAME>Child</NAME></COMPANY>", {}},
      // Tags whose name only begins with COMPANY open no block.
      {"<COMPANYNAME>X</COMPANYNAME><COMPANY_A NAME=\"Y\"></COMPANY>", {}},
      {"<COMPANY NAME=\"Unclosed\">", {}},
      {"<COMPANY NAME=\"A\"></COMPANY><COMPANY NAME=\"A\"></COMPANY>", {{"A", ""}, {"A", ""}}},
      {"<COMPANY NAME=\"Caf\xC3\xA9 Ltd\"><GUID>g</GUID></COMPANY>", {{"Caf\xC3\xA9 Ltd", "g"}}},
      // The name attribute of a child element counts when the block's own has none.
      {"<COMPANY><LEDGER NAME=\"Cash\"/><NAME>Acme</NAME></COMPANY>", {{"Cash", ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_companies(c.reply), c.companies) << c.reply;
}

TEST(CompanyVoucherAlterId, ReadsTheNamedCompanysAltVchId) {
  const std::string acme =
      "<COMPANY NAME=\"Acme Traders\" RESERVEDNAME=\"\">\r\n  <ALTVCHID TYPE=\"Number\"> 610"
      "</ALTVCHID>\r\n </COMPANY>";
  const std::string sharma =
      "<COMPANY NAME=\"Sharma &amp; Sons\"><ALTVCHID TYPE=\"Number\">7</ALTVCHID></COMPANY>";
  struct Case {
    std::string reply;
    std::string company;
    std::optional<AlterId> found;
  };
  const Case cases[] = {
      {"<ENVELOPE>" + acme + "</ENVELOPE>", "Acme Traders", AlterId(610)},
      // Tally answering for every open company: the one asked for, named as Tally lists it.
      {sharma + acme, "Acme Traders", AlterId(610)},
      {acme + sharma, "Sharma &amp; Sons", AlterId(7)},
      {acme + sharma, "Sharma & Sons", AlterId(7)},
      {sharma, "Acme Traders", std::nullopt},
      // Blanks count: a name with them is another company's than one without.
      {"<COMPANY NAME=\" Acme  Traders \"><ALTVCHID>9</ALTVCHID></COMPANY>", " Acme  Traders ",
       AlterId(9)},
      {"<COMPANY NAME=\" Acme  Traders \"><ALTVCHID>9</ALTVCHID></COMPANY>" + acme, "Acme Traders",
       AlterId(610)},
      // The unnamed company: the one company Tally answers for.
      {acme, "", AlterId(610)},
      // An older release without the method, an empty or odd value, no company at all.
      {"<COMPANY NAME=\"Acme Traders\"></COMPANY>", "Acme Traders", std::nullopt},
      {"<COMPANY NAME=\"Acme Traders\"><ALTVCHID></ALTVCHID></COMPANY>", "Acme Traders",
       std::nullopt},
      {"<COMPANY NAME=\"Acme Traders\"><ALTVCHID>-3</ALTVCHID></COMPANY>", "Acme Traders",
       std::nullopt},
      {"<ENVELOPE></ENVELOPE>", "Acme Traders", std::nullopt},
      {"<LINEERROR>Could not find Collection 'OVCoVch'</LINEERROR>", "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(company_voucher_alterid(c.reply, c.company), c.found) << c.reply;
}

TEST(HasLedgersAndStockItems, DetectTagsByTheirStartInAnyCase) {
  struct Case {
    const char* reply;
    bool ledgers, stock_items;
  };
  const Case cases[] = {
      {"<LEDGER NAME=\"Cash\"></LEDGER>", true, false},
      {"<ledger name=\"Cash\"/>", true, false},
      {"<LEDGERENTRIES.LIST></LEDGERENTRIES.LIST>", true, false},
      {"<STOCKITEM NAME=\"Bolt\"/>", false, true},
      {"<stockitem/>", false, true},
      {"<ALLLEDGERENTRIES.LIST/>LEDGER<STOCK ITEM>", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_ledgers(c.reply), c.ledgers) << c.reply;
    EXPECT_EQ(has_stock_items(c.reply), c.stock_items) << c.reply;
  }
}

TEST(TallyLineError, GivesTheTrimmedErrorTextOrTheReplyStart) {
  struct Case {
    std::string reply;
    std::optional<std::string> error;
  };
  const std::string long_reply = "  <LINEERROR>" + std::string(300, 'x');
  const Case cases[] = {
      {"<ENVELOPE><LINEERROR>  Could not find Report 'X'! \r\n</LINEERROR></ENVELOPE>",
       "Could not find Report 'X'!"},
      {"<lineerror>lower</LineError>", "lower"},
      {"<LINEERROR TYPE=\"String\">with attribute</LINEERROR>", std::nullopt},
      {"<ENVELOPE><COMPANY NAME=\"A\"/></ENVELOPE>", std::nullopt},
      {"<LINEERROR></LINEERROR>", ""},
      {"<LINEERROR>first</LINEERROR><LINEERROR>second</LINEERROR>", "first"},
      {"\r\n <LINEERROR>broken off \r\n", "<LINEERROR>broken off"},
      {long_reply, "<LINEERROR>" + std::string(200 - 13, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(tally_line_error(c.reply), c.error) << c.reply;
}

TEST(TallyLineError, CutsTheReplyStartInCharactersNotBytes) {
  // 250 two-byte characters after the tag: the cut keeps 189 of them, 378 bytes.
  std::string accented;
  for (int i = 0; i < 250; ++i) accented += "\xC3\xA9";
  const auto error = tally_line_error("<LINEERROR>" + accented);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "<LINEERROR>" + accented.substr(0, 2 * 189));
}

}  // namespace
}  // namespace orvane
