/*
 * Builds the XML export requests for Tally, posts them and brings the replies to UTF-8. The
 * builders share the envelope constants and differ in collection, fields, filter and company. Each
 * exchange goes through post_to_tally, which turns an HttpError or a status outside 200 to 299
 * into a TallyError. tally_post returns the body decoded as a whole, whereas tally_post_to hands
 * the body to a sink and fetch_companies_bytes returns it undecoded.
 */
#include "tally/tally_requests.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <utility>

#include "app/http/http_exchange.h"
#include "app/text_utils.h"
#include "tally/utf16_decoding.h"

namespace orvane {
namespace {

// The three constants fit together only in order: this one ends inside the ID element, the next
// closes it and leaves STATICVARIABLES open for the builder to fill and close, and the tail closes
// everything from TDL outwards.
constexpr std::string_view ENVELOPE_HEAD =
    "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Collection"
    "</TYPE><ID>";
constexpr std::string_view STATIC_VARIABLES_HEAD =
    "</ID></HEADER><BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>";
constexpr std::string_view ENVELOPE_TAIL = "</TDL></DESC></BODY></ENVELOPE>";

// In seconds; also used for the request that reads one company's voucher ALTERID.
constexpr int COMPANIES_TIMEOUT = 15;
// Tally lists a few hundred bytes per company; a list larger than this is no company list (one
// that never ends would otherwise take all the memory there is).
constexpr std::size_t COMPANY_LIST_REPLY_LIMIT = std::size_t{32} << 20;

std::string company_variable(std::string_view company) {
  // Without a name the variable is left out altogether, not sent empty.
  if (company.empty()) return "";
  return "<SVCURRENTCOMPANY>" + xml_escape_company(company) + "</SVCURRENTCOMPANY>";
}

std::string join_fields(const std::vector<std::string>& fields) {
  std::string joined;
  for (const auto& field : fields) {
    if (!joined.empty()) joined += ',';
    joined += field;
  }
  return joined;
}

// The voucher envelope, with the ALTERID filter when one is given.
std::string voucher_collection_xml(const AlterId* above, std::string_view company) {
  std::string xml;
  xml += ENVELOPE_HEAD;
  // The same name has to stand in the ID and in the COLLECTION below, because the ID selects the
  // collection that the message defines.
  xml += "OVAllVch";
  xml += STATIC_VARIABLES_HEAD;
  xml += company_variable(company);
  xml += "</STATICVARIABLES><TDL><TDLMESSAGE><COLLECTION NAME=\"OVAllVch\" ISMODIFY=\"No\">";
  xml += "<TYPE>Voucher</TYPE>";
  // The filter only names a formula; the formula itself is written further down under the same
  // condition, and the two must stay together.
  if (above) xml += "<FILTER>OVAlterFilter</FILTER>";
  xml += "<FETCH>";
  xml += VOUCHER_FETCH_FIELDS;
  xml += "</FETCH></COLLECTION></TDLMESSAGE>";
  if (above) {
    // The comparison is strict: with 120 given, vouchers from 121 on are asked for. The
    // greater-than sign is escaped because the formula is XML content.
    xml += "<TDLMESSAGE><SYSTEM TYPE=\"Formulae\" NAME=\"OVAlterFilter\">$AlterId &gt; ";
    xml += above->str();
    xml += "</SYSTEM></TDLMESSAGE>";
  }
  xml += ENVELOPE_TAIL;
  return xml;
}

// The two time limits are worded apart because they differ: timeout is how long Tally may send no
// data, deadline how long the complete reply may take. The remaining kinds carry the exception's
// own text.
std::string tally_failure_text(const HttpError& error, const std::string& host, int timeout,
                               std::chrono::seconds deadline) {
  switch (error.kind()) {
    case HttpError::Kind::invalid_url:
      return "Tally address is not usable: " + std::string(error.what());
    case HttpError::Kind::timeout:
      return "no data from Tally for " + std::to_string(timeout) + " s (" + url_for_messages(host) +
             ")";
    case HttpError::Kind::deadline:
      return "no complete reply from Tally within " + duration_text(deadline) + " (" +
             url_for_messages(host) + ")";
    case HttpError::Kind::connect_failed:
    case HttpError::Kind::broken_off:
    case HttpError::Kind::too_large:
      return "Tally " + std::string(error.what());
    case HttpError::Kind::other:
      break;
  }
  return "exchange with Tally failed: " + std::string(error.what());
}

// Appends the character a reference names ("amp", "#233", "#xE9"); false when it names none.
bool append_reference(std::string& out, std::string_view reference) {
  static constexpr std::pair<std::string_view, char> NAMED[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  // Names are matched exactly, so AMP in capitals is not a reference.
  for (const auto& [name, character] : NAMED) {
    if (reference == name) {
      out += character;
      return true;
    }
  }
  // The length test also guarantees that reference[1] exists; a lone # is refused.
  if (reference.size() < 2 || reference[0] != '#') return false;
  const bool hex = reference[1] == 'x' || reference[1] == 'X';
  // For #xE9 the digits are E9, read in base 16 as 233; for #233 they are 233, read in base 10,
  // which gives the same character.
  const std::string_view digits = reference.substr(hex ? 2 : 1);
  std::uint32_t code_point = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), code_point, hex ? 16 : 10);
  // All the digits must be used up, so #12a is refused. Zero, values past the Unicode range and
  // surrogates are refused as well, the last because UTF-8 cannot hold them.
  const bool valid = error == std::errc() && end == digits.data() + digits.size() &&
                     !digits.empty() && code_point != 0 && code_point <= 0x10FFFF &&
                     (code_point < 0xD800 || code_point > 0xDFFF);
  // Nothing is appended on failure; company_name_from_reply depends on that when it copies the
  // ampersand as it stands.
  if (valid) append_utf8(out, static_cast<char32_t>(code_point));
  return valid;
}

}  // namespace

const char* tally_reply_encoding(std::string_view bytes) {
  // The tests run in the same order as in decode_tally_reply, so the name given here matches the
  // decoding done there. UTF-16 comes first because ASCII letters stored that way, without a byte
  // order mark, are also valid UTF-8 with zero bytes between them.
  if (utf16_order(bytes)) return "UTF-16";
  if (is_valid_utf8(bytes)) return "UTF-8";
  return "Windows-1252";
}

std::string decode_tally_reply(std::string bytes) {
  if (const auto order = utf16_order(bytes)) return utf16_to_utf8(bytes, *order);
  if (is_valid_utf8(bytes)) return bytes;
  // One invalid sequence decides for the whole reply: a single byte E9 between ASCII letters is
  // not UTF-8, so all of it is read as Windows-1252, where E9 is é.
  return windows1252_to_utf8(bytes);
}

namespace {

HttpResponse post_to_tally(const std::string& host, std::string_view xml, int timeout,
                           std::chrono::seconds deadline, std::size_t reply_limit,
                           std::function<void(std::string_view)> body_sink,
                           std::function<void(std::uint64_t)> announced_length = {}) {
  HttpRequest request;
  request.method = "POST";
  request.proxy = ProxyUse::none;
  request.url = host;
  request.headers = {{"Content-Type", "text/xml"}};
  request.body = std::string(xml);
  request.wait_timeout = std::chrono::seconds(timeout);
  request.deadline = deadline;
  request.reply_limit = reply_limit;
  request.body_sink = std::move(body_sink);
  request.announced_length = std::move(announced_length);
  HttpResponse response;
  try {
    response = http_exchange(request);
  } catch (const HttpError& error) {
    throw TallyError(tally_failure_text(error, host, timeout, request.deadline));
  }
  // An exchange that completes can still carry an error status, so the status is tested separately
  // before the response is handed on.
  if (response.status < 200 || response.status > 299)
    throw TallyError("Tally answered HTTP " + std::to_string(response.status) + " (" +
                     url_for_messages(host) + ")");
  return response;
}

}  // namespace

std::string tally_post(const std::string& host, std::string_view xml, int timeout,
                       std::size_t reply_limit, std::chrono::seconds deadline) {
  return decode_tally_reply(
      std::move(post_to_tally(host, xml, timeout, deadline, reply_limit, {}).body));
}

void tally_post_to(const std::string& host, std::string_view xml, int timeout,
                   std::chrono::seconds deadline, std::function<void(std::string_view)> body_sink,
                   std::function<void(std::uint64_t)> announced_length) {
  post_to_tally(host, xml, timeout, deadline, 0, std::move(body_sink), std::move(announced_length));
}

// Expects a name already decoded, since an ampersand that begins a reference is escaped again.
// Quotes stay as they are, which is enough for element content but not for an attribute value.
// Bytes of multi-byte UTF-8 characters are copied unchanged.
std::string xml_escape_company(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size());
  for (char c : name) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string company_name_from_reply(std::string_view name_as_read) {
  std::string name;
  name.reserve(name_as_read.size());
  for (std::size_t i = 0; i < name_as_read.size(); ++i) {
    if (name_as_read[i] == '&') {
      // The text up to the next semicolon is tried as a reference. Without a semicolon, or when it
      // names no character, the ampersand is kept and reading goes on with the character after it.
      const auto semicolon = name_as_read.find(';', i);
      if (semicolon != std::string_view::npos &&
          append_reference(name, name_as_read.substr(i + 1, semicolon - i - 1))) {
        // Continues after the semicolon. The decoded character is not read again, so an escaped
        // ampersand followed by "lt;" stays that text and does not become a less-than sign.
        i = semicolon;
        continue;
      }
    }
    name += name_as_read[i];
  }
  return name;
}

// Only the company is escaped. The name, type, fields and dates go in as given, so they must hold
// no characters special to XML.
std::string collection_xml(std::string_view name, std::string_view typ,
                           const std::vector<std::string>& fields, std::string_view fd,
                           std::string_view td, std::string_view company) {
  std::string xml;
  xml += ENVELOPE_HEAD;
  xml += name;
  xml += STATIC_VARIABLES_HEAD;
  // Each end of the period is optional by itself; an empty one leaves its variable out.
  if (!fd.empty()) {
    xml += "<SVFROMDATE>";
    xml += fd;
    xml += "</SVFROMDATE>";
  }
  if (!td.empty()) {
    xml += "<SVTODATE>";
    xml += td;
    xml += "</SVTODATE>";
  }
  xml += company_variable(company);
  xml += "</STATICVARIABLES><TDL><TDLMESSAGE><COLLECTION NAME=\"";
  xml += name;
  xml += "\" ISMODIFY=\"No\"><TYPE>";
  xml += typ;
  xml += "</TYPE><FETCH>";
  xml += join_fields(fields);
  xml += "</FETCH></COLLECTION></TDLMESSAGE>";
  xml += ENVELOPE_TAIL;
  return xml;
}

std::string vouchers_by_alterid_xml(const AlterId& min_alterid, std::string_view company) {
  // A non-null pointer is what switches the filter on; all_vouchers_xml passes null to get the
  // same request without it.
  return voucher_collection_xml(&min_alterid, company);
}

std::string all_vouchers_xml(std::string_view company) {
  return voucher_collection_xml(nullptr, company);
}

std::string company_voucher_alterid_xml(std::string_view company) {
  std::string xml;
  xml += ENVELOPE_HEAD;
  xml += "OVCoVch";
  xml += STATIC_VARIABLES_HEAD;
  xml += company_variable(company);
  // The filter compares each company's name with the current-company variable, which is the one
  // set above when a company is given. The name thus never has to be written into the formula.
  xml +=
      "</STATICVARIABLES><TDL><TDLMESSAGE><COLLECTION NAME=\"OVCoVch\" ISMODIFY=\"No\">"
      "<TYPE>Company</TYPE><FILTER>OVCurrentCo</FILTER><FETCH>NAME,ALTVCHID</FETCH>"
      "</COLLECTION></TDLMESSAGE><TDLMESSAGE><SYSTEM TYPE=\"Formulae\" NAME=\"OVCurrentCo\">"
      "$Name = ##SVCurrentCompany</SYSTEM></TDLMESSAGE>";
  xml += ENVELOPE_TAIL;
  return xml;
}

std::string fetch_company_voucher_alterid(const std::string& host, std::string_view company) {
  return tally_post(host, company_voucher_alterid_xml(company), COMPANIES_TIMEOUT,
                    COMPANY_LIST_REPLY_LIMIT, COMPANY_LIST_DEADLINE);
}

std::string fetch_companies_bytes(const std::string& host) {
  // No company or dates are passed, so the request carries none of those variables. The bytes stay
  // undecoded, which is the form tally_reply_encoding has to be given.
  return post_to_tally(host, collection_xml("OVCo", "Company", {"NAME", "GUID"}), COMPANIES_TIMEOUT,
                       COMPANY_LIST_DEADLINE, COMPANY_LIST_REPLY_LIMIT, {})
      .body;
}

std::string fetch_companies(const std::string& host) {
  return decode_tally_reply(fetch_companies_bytes(host));
}

std::string ledgers_xml(std::string_view company) {
  // The list is built once, on the first call, and shared by later ones. ALTERID belongs in it
  // because extract_max_alterid looks for that element in a reply.
  static const std::vector<std::string> fields = {"GUID",
                                                  "ALTERID",
                                                  "NAME",
                                                  "PARENT",
                                                  "CLOSINGBALANCE",
                                                  "OPENINGBALANCE",
                                                  "LEDMAILINGDETAILS.LIST.PINCODE",
                                                  "LEDMAILINGDETAILS.LIST.MAILINGNAME"};
  return collection_xml("OVLed", "Ledger", fields, "", "", company);
}

std::string stock_xml(std::string_view company) {
  static const std::vector<std::string> fields = {
      "GUID",           "ALTERID",      "NAME", "PARENT",         "BASEUNITS",
      "CLOSINGBALANCE", "CLOSINGVALUE", "RATE", "OPENINGBALANCE", "OPENINGVALUE"};
  // The two empty strings are the dates, so the request names no period.
  return collection_xml("OVStk", "StockItem", fields, "", "", company);
}

std::string fetch_ledgers(const std::string& host, std::string_view company) {
  // No reply limit or deadline is given here, so the defaults of tally_post's declaration apply,
  // unlike the company requests, which set both.
  return tally_post(host, ledgers_xml(company), LEDGERS_TIMEOUT);
}

std::string fetch_stock(const std::string& host, std::string_view company) {
  return tally_post(host, stock_xml(company), STOCK_TIMEOUT);
}

}  // namespace orvane
