/*
 * Builds XML replies in memory by putting numbered records between a shared envelope head and tail
 * until the text reaches the requested size. Each random choice draws from one 64-bit state, so
 * the order of the draws is part of the output: adding, dropping or moving one changes what
 * follows. A second call on the same generator goes on from where the first stopped, so repeating
 * a text takes a new generator with the same seed and the same sequence of calls.
 */
#pragma once
// Deterministic Tally-like replies for the benchmarks: voucher exports and company lists as
// Tally writes them, indented with CR LF. The same seed and size give the same text.
#include <cstdint>
#include <string>

namespace orvane::bench {

class ReplyGenerator {
 public:
  explicit ReplyGenerator(std::uint64_t seed) : state_(seed) {}

  // A voucher export of at least min_bytes. Without entries, the vouchers carry no ledger or
  // inventory entries, so no tag begins with LEDGER or STOCKITEM.
  std::string vouchers(std::size_t min_bytes, bool with_entries = true) {
    std::string out;
    // The extra 64 KiB holds the last record and the tail, so the string need not reallocate while
    // it grows.
    out.reserve(min_bytes + (1 << 16));
    out += envelope_head();
    for (std::uint64_t n = 1; out.size() < min_bytes; ++n) append_voucher(out, n, with_entries);
    out += envelope_tail();
    return out;
  }

  // A company list of at least min_bytes.
  std::string companies(std::size_t min_bytes) {
    std::string out;
    out.reserve(min_bytes + (1 << 16));
    out += envelope_head();
    for (std::uint64_t n = 1; out.size() < min_bytes; ++n) {
      const std::string name = company_name(n);
      out += "    <COMPANY NAME=\"" + name + "\" RESERVEDNAME=\"\">\r\n";
      out += "     <NAME TYPE=\"String\">" + name + "</NAME>\r\n";
      out += "     <GUID TYPE=\"String\">" + guid(n) + "</GUID>\r\n";
      // The year cycles with n: company 1 starts on 20010401, company 25 on 20000401.
      out += "     <STARTINGFROM TYPE=\"Date\">20" + two_digits(n % 25) + "0401</STARTINGFROM>\r\n";
      out += "     <ISSECURITYON TYPE=\"Logical\">No</ISSECURITYON>\r\n";
      out += "    </COMPANY>\r\n";
    }
    out += envelope_tail();
    return out;
  }

 private:
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0.
  std::uint64_t below(std::uint64_t n) { return next() % n; }

  // Leaves ENVELOPE, BODY, DATA and COLLECTION open; envelope_tail closes them in reverse, so the
  // two must change together.
  static std::string envelope_head() {
    return "<ENVELOPE>\r\n <HEADER>\r\n  <VERSION>1</VERSION>\r\n  <STATUS>1</STATUS>\r\n"
           " </HEADER>\r\n <BODY>\r\n  <DESC>\r\n  </DESC>\r\n  <DATA>\r\n   <COLLECTION>\r\n";
  }
  static std::string envelope_tail() {
    return "   </COLLECTION>\r\n  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n";
  }
  // Keeps the last two digits: 7 gives "07", 123 gives "23".
  static std::string two_digits(std::uint64_t n) {
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
  }
  // Hex groups of 8-4-4-4-12 take 32 draws, as the dashes draw nothing. The appended n keeps ids
  // distinct within one reply even if the hex part repeated.
  std::string guid(std::uint64_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string g;
    for (int i = 0; i < 36; ++i)
      g += (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : kHex[next() & 15];
    return g + "-" + std::to_string(n);
  }
  // The names are already escaped, since they go unchanged into both an attribute and element
  // text. They mix entities, a numeric reference and raw UTF-8 bytes; n makes each one distinct.
  std::string company_name(std::uint64_t n) {
    static const char* const kNames[] = {"Acme Traders",        "Sharma &amp; Sons",
                                         "M&#252;ller Exports", "R&amp;D &lt;Labs&gt;",
                                         "O&apos;Brien Foods",  "Caf\xC3\xA9 Kr\xC3\xA4mer"};
    return std::string(kNames[n % 6]) + " " + std::to_string(n);
  }
  std::string party() {
    static const char* const kParties[] = {"Ganesh Agencies", "Cash", "Bharat Steel Ltd",
                                           "S\xC3\xA3o Paulo Imports", "Kumar &amp; Co"};
    return kParties[below(5)];
  }
  std::string amount() { return std::to_string(below(500000)) + "." + two_digits(below(100)); }

  void append_voucher(std::string& out, std::uint64_t n, bool with_entries) {
    static const char* const kTypes[] = {"Sales", "Purchase", "Receipt", "Payment", "Journal"};
    const char* type = kTypes[below(5)];
    const std::string number = std::to_string(n);
    // Years run from 2018 to 2024, and days stop at 28 so that the date exists in every month.
    const std::string date =
        "20" + two_digits(18 + below(7)) + two_digits(1 + below(12)) + two_digits(1 + below(28));
    // Drawn once, because REMOTEID, VCHKEY and GUID must carry the same id.
    const std::string id = guid(n);
    out += "    <VOUCHER REMOTEID=\"" + id + "\" VCHKEY=\"" + id + ":00000008\" VCHTYPE=\"" + type +
           "\" ACTION=\"Create\" OBJVIEW=\"Invoice Voucher View\">\r\n";
    out += "     <GUID TYPE=\"String\">" + id + "</GUID>\r\n";
    // Rises strictly but with gaps: voucher 1 gets 3 to 5, voucher 2 gets 6 to 8, so the last
    // voucher holds the highest.
    out += "     <ALTERID TYPE=\"Number\"> " + std::to_string(n * 3 + below(3)) + "</ALTERID>\r\n";
    out += "     <MASTERID TYPE=\"Number\"> " + number + "</MASTERID>\r\n";
    out += "     <DATE TYPE=\"Date\">" + date + "</DATE>\r\n";
    out += "     <VOUCHERTYPENAME TYPE=\"String\">" + std::string(type) + "</VOUCHERTYPENAME>\r\n";
    out += "     <VOUCHERNUMBER TYPE=\"String\">" + number + "</VOUCHERNUMBER>\r\n";
    const std::string partner = party();
    out += "     <PARTYLEDGERNAME TYPE=\"String\">" + partner + "</PARTYLEDGERNAME>\r\n";
    out += "     <NARRATION TYPE=\"String\">Being goods sold as per bill no. " + number +
           " dated " + date + "</NARRATION>\r\n";
    // PARTYLEDGERNAME stays even here: it contains LEDGER but does not begin with it.
    if (!with_entries) {
      out += "    </VOUCHER>\r\n";
      return;
    }
    const std::string value = amount();
    const auto ledger_entry = [&](const std::string& ledger, bool positive,
                                  const std::string& amt) {
      out += "     <ALLLEDGERENTRIES.LIST>\r\n";
      out += "      <LEDGERNAME TYPE=\"String\">" + ledger + "</LEDGERNAME>\r\n";
      out += std::string("      <ISDEEMEDPOSITIVE TYPE=\"Logical\">") + (positive ? "Yes" : "No") +
             "</ISDEEMEDPOSITIVE>\r\n";
      out += "      <AMOUNT TYPE=\"Amount\">" + std::string(positive ? "-" : "") + amt +
             "</AMOUNT>\r\n";
      out += "     </ALLLEDGERENTRIES.LIST>\r\n";
    };
    // Both entries share one value with opposite signs, such as -120.50 and 120.50, so the voucher
    // balances.
    ledger_entry(partner, true, value);
    ledger_entry(std::string(type) + " Account", false, value);
    // Zero to two items; rate, amount and quantities are independent draws, so they do not
    // multiply out.
    for (std::uint64_t items = below(3); items > 0; --items) {
      out += "     <INVENTORYENTRIES.LIST>\r\n";
      out += "      <STOCKITEMNAME TYPE=\"String\">Item " + std::to_string(below(2000)) +
             "</STOCKITEMNAME>\r\n";
      out += "      <RATE TYPE=\"Rate\">" + amount() + "/Nos</RATE>\r\n";
      out += "      <AMOUNT TYPE=\"Amount\">" + amount() + "</AMOUNT>\r\n";
      out += "      <ACTUALQTY TYPE=\"Quantity\"> " + std::to_string(1 + below(50)) +
             " Nos</ACTUALQTY>\r\n";
      out += "      <BILLEDQTY TYPE=\"Quantity\"> " + std::to_string(1 + below(50)) +
             " Nos</BILLEDQTY>\r\n";
      out += "     </INVENTORYENTRIES.LIST>\r\n";
    }
    out += "    </VOUCHER>\r\n";
  }

  std::uint64_t state_;
};

}  // namespace orvane::bench
