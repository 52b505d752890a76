// The request texts Tally receives, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "tally/tally_requests.h"

namespace orvane {
namespace {

// Written out by hand rather than taken from the request builders, so a changed byte in them shows
// as a mismatch. It stops right after the opening ID tag because each builder below appends its
// collection name next.
constexpr const char* HEAD =
    "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Collection"
    "</TYPE><ID>";
// Leaves STATICVARIABLES open: date and company variables are appended after the export format,
// and the builder then closes the element.
constexpr const char* STATICS =
    "</ID></HEADER><BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>";
// The pieces join with nothing between them, so the comma ending each piece is part of the list.
// Order counts too, since whole strings are compared.
constexpr const char* VOUCHER_FIELDS =
    "GUID,ALTERID,MASTERID,DATE,VOUCHERTYPENAME,VOUCHERNUMBER,PARTYLEDGERNAME,NARRATION,"
    "ALLLEDGERENTRIES.LIST.LEDGERNAME,ALLLEDGERENTRIES.LIST.AMOUNT,"
    "ALLLEDGERENTRIES.LIST.ISDEEMEDPOSITIVE,INVENTORYENTRIES.LIST.STOCKITEMNAME,"
    "INVENTORYENTRIES.LIST.ACTUALQTY,INVENTORYENTRIES.LIST.BILLEDQTY,"
    "INVENTORYENTRIES.LIST.RATE,INVENTORYENTRIES.LIST.AMOUNT";

// The same names stand comma-joined in the "ledgers without company" case; a field added or moved
// here must change there as well.
const std::vector<std::string> LEDGER_FIELDS = {"GUID",
                                                "ALTERID",
                                                "NAME",
                                                "PARENT",
                                                "CLOSINGBALANCE",
                                                "OPENINGBALANCE",
                                                "LEDMAILINGDETAILS.LIST.PINCODE",
                                                "LEDMAILINGDETAILS.LIST.MAILINGNAME"};

// Builds the expected text of a plain collection request. The id goes in twice, as the header's ID
// and as the COLLECTION name. Statics are inserted as given, so a caller must pass complete
// elements with their text already escaped.
std::string collection(const std::string& id, const std::string& type, const std::string& fields,
                       const std::string& statics = "") {
  // The first operand has to be a std::string, because two C string pointers cannot be added.
  return std::string(HEAD) + id + STATICS + statics +
         "</STATICVARIABLES><TDL><TDLMESSAGE><COLLECTION NAME=\"" + id +
         "\" ISMODIFY=\"No\"><TYPE>" + type + "</TYPE><FETCH>" + fields +
         "</FETCH></COLLECTION></TDLMESSAGE></TDL></DESC></BODY></ENVELOPE>";
}

// Builds the expected voucher request. An empty "above" means no filter at all, while "0" is not
// empty and still yields a filter, so the two give different texts.
std::string vouchers(const std::string& statics, const std::string& above) {
  std::string xml = std::string(HEAD) + "OVAllVch" + STATICS + statics +
                    "</STATICVARIABLES><TDL><TDLMESSAGE><COLLECTION NAME=\"OVAllVch\" "
                    "ISMODIFY=\"No\"><TYPE>Voucher</TYPE>";
  // The filter's name here and its formula below hang on the same condition, so a request has both
  // or neither. FILTER comes before FETCH.
  if (!above.empty()) xml += "<FILTER>OVAlterFilter</FILTER>";
  xml += std::string("<FETCH>") + VOUCHER_FIELDS + "</FETCH></COLLECTION></TDLMESSAGE>";
  // The formula sits in a TDLMESSAGE of its own after the collection's. Its greater-than sign is
  // escaped as XML text: "512" gives $AlterId &gt; 512.
  if (!above.empty())
    xml += "<TDLMESSAGE><SYSTEM TYPE=\"Formulae\" NAME=\"OVAlterFilter\">$AlterId &gt; " + above +
           "</SYSTEM></TDLMESSAGE>";
  return xml + "</TDL></DESC></BODY></ENVELOPE>";
}

// Both texts are held as strings, so every request is built while the table is initialised, before
// the first comparison.
struct EnvelopeCase {
  const char* what;
  std::string built;
  std::string expected;
};

// Dates precede the company among the variables, and an empty date leaves its element out. The
// 43-digit AlterID loses its three leading zeros and keeps the other 40 digits, far more than a
// 64-bit integer holds. The request for the highest voucher AlterID is spelled out in full because
// it filters a Company collection, which neither helper can express.
TEST(TallyEnvelopes, AreByteExact) {
  const EnvelopeCase cases[] = {
      {"companies", collection_xml("OVCo", "Company", {"NAME", "GUID"}),
       collection("OVCo", "Company", "NAME,GUID")},
      {"ledgers without company", collection_xml("OVLed", "Ledger", LEDGER_FIELDS),
       collection("OVLed", "Ledger",
                  "GUID,ALTERID,NAME,PARENT,CLOSINGBALANCE,OPENINGBALANCE,"
                  "LEDMAILINGDETAILS.LIST.PINCODE,LEDMAILINGDETAILS.LIST.MAILINGNAME")},
      {"ledgers of a company", collection_xml("OVLed", "Ledger", {"NAME"}, "", "", "Acme"),
       collection("OVLed", "Ledger", "NAME", "<SVCURRENTCOMPANY>Acme</SVCURRENTCOMPANY>")},
      {"stock of a company",
       collection_xml("OVStk", "StockItem", {"GUID", "NAME"}, "", "", "Müller's Café"),
       collection("OVStk", "StockItem", "GUID,NAME",
                  "<SVCURRENTCOMPANY>Müller's Café</SVCURRENTCOMPANY>")},
      {"both dates", collection_xml("X", "Ledger", {"NAME"}, "20240401", "20250331", "A"),
       collection("X", "Ledger", "NAME",
                  "<SVFROMDATE>20240401</SVFROMDATE><SVTODATE>20250331</SVTODATE>"
                  "<SVCURRENTCOMPANY>A</SVCURRENTCOMPANY>")},
      {"to-date alone", collection_xml("X", "Ledger", {"NAME"}, "", "20250331"),
       collection("X", "Ledger", "NAME", "<SVTODATE>20250331</SVTODATE>")},
      {"vouchers above 512", vouchers_by_alterid_xml(AlterId(512)), vouchers("", "512")},
      {"vouchers above 0 of a company", vouchers_by_alterid_xml(AlterId(0), "Acme"),
       vouchers("<SVCURRENTCOMPANY>Acme</SVCURRENTCOMPANY>", "0")},
      {"vouchers above a 40-digit id",
       vouchers_by_alterid_xml(
           *AlterId::from_digits("0001234567890123456789012345678901234567890")),
       vouchers("", "1234567890123456789012345678901234567890")},
      {"all vouchers", all_vouchers_xml(), vouchers("", "")},
      {"highest voucher AlterID of a company", company_voucher_alterid_xml("Sharma & Sons"),
       "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Collection"
       "</TYPE><ID>OVCoVch</ID></HEADER><BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML"
       "</SVEXPORTFORMAT><SVCURRENTCOMPANY>Sharma &amp; Sons</SVCURRENTCOMPANY></STATICVARIABLES>"
       "<TDL><TDLMESSAGE><COLLECTION NAME=\"OVCoVch\" ISMODIFY=\"No\"><TYPE>Company</TYPE>"
       "<FILTER>OVCurrentCo</FILTER><FETCH>NAME,ALTVCHID</FETCH></COLLECTION></TDLMESSAGE>"
       "<TDLMESSAGE><SYSTEM TYPE=\"Formulae\" NAME=\"OVCurrentCo\">$Name = ##SVCurrentCompany"
       "</SYSTEM></TDLMESSAGE></TDL></DESC></BODY></ENVELOPE>"},
      {"all vouchers of a company", all_vouchers_xml("Sharma & Sons <Retail>"),
       vouchers("<SVCURRENTCOMPANY>Sharma &amp; Sons &lt;Retail&gt;</SVCURRENTCOMPANY>", "")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.what;
}

// Were the ampersand replaced last, "<" would become "&lt;" and then "&amp;lt;". Text that already
// looks escaped is escaped again, so the function must get the plain name, and only once. Quotes
// and tabs stay as they are.
TEST(TallyEnvelopes, EscapeCompanyNamesAmpersandFirst) {
  const std::pair<const char*, const char*> cases[] = {
      {"A&B <C>", "A&amp;B &lt;C&gt;"}, {"A &amp; B", "A &amp;amp; B"},
      {"<>&", "&lt;&gt;&amp;"},         {"He said \"it's\"\t", "He said \"it's\"\t"},
      {"नमस्ते Traders", "नमस्ते Traders"}, {"", ""},
  };
  for (const auto& [name, escaped] : cases) EXPECT_EQ(xml_escape_company(name), escaped) << name;
}

// The search is case-sensitive, so the ##SVCurrentCompany in the formula of the last request does
// not count as a match; only the variable's element would.
TEST(TallyEnvelopes, EmptyCompanyNameSendsNoCompanyVariable) {
  for (const auto& xml : {collection_xml("OVLed", "Ledger", {"NAME"}, "", "", ""),
                          vouchers_by_alterid_xml(AlterId(7), ""), all_vouchers_xml(""),
                          company_voucher_alterid_xml("")})
    EXPECT_EQ(xml.find("SVCURRENTCOMPANY"), std::string::npos) << xml;
}

// One pass only: "&amp;amp;" becomes "&amp;" and is not resolved further. Decimal and hexadecimal
// references both work, 252 giving ü and E9 giving é. What names no valid character stays as
// written: an unknown name, an empty number, zero, the surrogate D800, and 110000, one past the
// last code point 10FFFF.
TEST(TallyEnvelopes, CompanyNameFromReplyResolvesReferencesOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sharma &amp; Sons &lt;Retail&gt;", "Sharma & Sons <Retail>"},
      {"A &amp;amp; B", "A &amp; B"},
      {"M&#252;ller&apos;s &quot;Caf&#xE9;&quot;", "Müller's \"Café\""},
      {"&#x928;&#2350; Traders", "नम Traders"},
      {"Bare & ampersand; &unknown; &#xD800; &#0; &#; &#x110000;",
       "Bare & ampersand; &unknown; &#xD800; &#0; &#; &#x110000;"},
      {"Plain", "Plain"},
  };
  for (const auto& [as_read, name] : cases) EXPECT_EQ(company_name_from_reply(as_read), name);
}

}  // namespace
}  // namespace orvane
