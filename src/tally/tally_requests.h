#pragma once
// Everything the agent sends to Tally: the transport and the export requests.
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tally/alter_id.h"

namespace orvane {

// Any failure of an exchange with Tally; the text says what and where.
class TallyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view VOUCHER_FETCH_FIELDS =
    "GUID,ALTERID,MASTERID,DATE,VOUCHERTYPENAME,VOUCHERNUMBER,PARTYLEDGERNAME,NARRATION,"
    "ALLLEDGERENTRIES.LIST.LEDGERNAME,ALLLEDGERENTRIES.LIST.AMOUNT,"
    "ALLLEDGERENTRIES.LIST.ISDEEMEDPOSITIVE,INVENTORYENTRIES.LIST.STOCKITEMNAME,"
    "INVENTORYENTRIES.LIST.ACTUALQTY,INVENTORYENTRIES.LIST.BILLEDQTY,"
    "INVENTORYENTRIES.LIST.RATE,INVENTORYENTRIES.LIST.AMOUNT";

// UTF-16 (with or without a byte-order mark) when the reply is in it, else UTF-8 when the
// bytes are valid UTF-8, else the whole body as Windows-1252.
std::string decode_tally_reply(std::string bytes);
// The encoding decode_tally_reply takes the reply to be in: "UTF-16", "UTF-8" or "Windows-1252".
const char* tally_reply_encoding(std::string_view bytes);

// Deadlines of whole exports (HttpRequest::deadline), far above what a working Tally takes: its
// company list (or one company's highest voucher ALTERID) comes in a second, ledgers and stock
// items of the largest books in minutes, and a whole voucher history of hundreds of thousands of
// vouchers in well under an hour. Only a Tally that stalls or trickles meets them. An incremental
// export after months away is as large as a whole history, so both voucher exports have the longest
// one.
inline constexpr std::chrono::seconds COMPANY_LIST_DEADLINE{std::chrono::minutes(5)};
inline constexpr std::chrono::seconds MASTERS_EXPORT_DEADLINE{std::chrono::hours(1)};
inline constexpr std::chrono::seconds VOUCHER_EXPORT_DEADLINE{std::chrono::hours(6)};

// POSTs xml to host ("/" when the URL has no path) and returns the decoded reply.
// Throws TallyError on every failure of the exchange, an HTTP status outside 200-299 included.
// `reply_limit`: the most bytes the reply may hold (HttpRequest::reply_limit), 0 for none.
// `deadline`: the most the whole exchange may take.
std::string tally_post(const std::string& host, std::string_view xml, int timeout = 120,
                       std::size_t reply_limit = 0,
                       std::chrono::seconds deadline = MASTERS_EXPORT_DEADLINE);

// The same exchange with the reply's raw bytes handed to body_sink as they arrive (undecoded,
// of any size), and the length Tally announces for them to announced_length first (when set and
// announced); an exception either throws leaves as it is. Throws TallyError as tally_post.
void tally_post_to(const std::string& host, std::string_view xml, int timeout,
                   std::chrono::seconds deadline, std::function<void(std::string_view)> body_sink,
                   std::function<void(std::uint64_t)> announced_length = {});

inline constexpr int VOUCHERS_BY_ALTERID_TIMEOUT = 300;
inline constexpr int LEDGERS_TIMEOUT = 60;
inline constexpr int STOCK_TIMEOUT = 60;

// "&" -> "&amp;" first, then ">" -> "&gt;", then "<" -> "&lt;".
std::string xml_escape_company(std::string_view name);

// A company name as Tally's replies write it (character references such as "&amp;" intact, as
// the reply scanner keeps it) turned back into the name Tally knows the company by. Tally
// resolves the references of a request once, so SVCURRENTCOMPANY must carry this name, escaped:
// the name as read would arrive as "Sharma &amp; Sons" and match no company. Resolves &amp;
// &lt; &gt; &quot; &apos; and numeric references; anything else stays as it is.
std::string company_name_from_reply(std::string_view name_as_read);

std::string collection_xml(std::string_view name, std::string_view typ,
                           const std::vector<std::string>& fields, std::string_view fd = "",
                           std::string_view td = "", std::string_view company = "");
std::string vouchers_by_alterid_xml(const AlterId& min_alterid, std::string_view company = "");
std::string all_vouchers_xml(std::string_view company = "");
std::string ledgers_xml(std::string_view company = "");
std::string stock_xml(std::string_view company = "");

// The company's highest voucher ALTERID as Tally keeps it ($AltVchId of the Company object):
// one small export of the current company alone.
std::string company_voucher_alterid_xml(std::string_view company = "");

std::string fetch_companies(const std::string& host);
// The company list's reply as it came, undecoded.
std::string fetch_companies_bytes(const std::string& host);
std::string fetch_company_voucher_alterid(const std::string& host, std::string_view company = "");
std::string fetch_ledgers(const std::string& host, std::string_view company = "");
std::string fetch_stock(const std::string& host, std::string_view company = "");

}  // namespace orvane
