#pragma once
// The data tally-sim serves: companies with ledgers, stock items and vouchers generated
// deterministically from a seed and sizes, and the reply texts Tally would write for them
// (CR LF line ends and space indentation, as Tally for Windows exports).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <cstdint>

namespace orvane::sim {

struct DatasetSizes {
  unsigned companies = 4;
  unsigned vouchers = 200;    // per company
  unsigned ledgers = 20;      // per company: the fixed accounts first, then parties
  unsigned stock_items = 10;  // per company that keeps inventory
  // Every voucher a sale of the same item to the same party on the same day, in a few amounts:
  // only the numbers, GUIDs and amounts differ, and a history compresses about 50:1, so that what
  // an upload costs besides compression stands out.
  bool repetitive = false;
};

struct Ledger {
  std::string name;
  std::string parent;
  std::string guid;
  std::uint64_t alter_id = 0;
  std::int64_t opening_paise = 0;
  std::int64_t closing_paise = 0;
  std::string pincode;
};

struct StockItem {
  std::string name;
  std::string parent;
  std::string unit;
  std::string guid;
  std::uint64_t alter_id = 0;
  std::int64_t rate_paise = 0;
  std::int32_t opening_quantity = 0;
  std::int32_t closing_quantity = 0;
};

enum class VoucherKind : std::uint8_t { sales, purchase, receipt, payment };

// Kept small: a company may hold half a million of them. The texts are derived when rendered.
struct Voucher {
  std::uint64_t alter_id = 0;
  std::uint32_t master_id = 0;
  std::uint32_t date = 0;  // YYYYMMDD
  std::uint32_t number = 0;
  std::uint32_t party = 0;       // index into the company's ledgers
  std::uint32_t stock_item = 0;  // index into the stock items, used when there are any
  std::uint32_t quantity = 0;
  std::uint32_t edits = 0;
  std::int64_t base_paise = 0;  // before tax
  VoucherKind kind = VoucherKind::sales;
};

struct Company {
  std::string name;  // as typed in Tally, not escaped
  std::string guid;
  bool open = true;
  bool name_as_child = false;  // the company list gives the name in a NAME child only
  std::vector<Ledger> ledgers;
  std::vector<StockItem> stock_items;  // empty: the company keeps no inventory
  std::vector<Voucher> vouchers;       // in the order of their creation
  std::uint64_t max_alter_id = 0;      // over every object of the company, as in Tally
  std::uint64_t seed = 0;
  std::uint32_t edit_rounds = 0;
  // Times the company's data was restored from a backup: the vouchers added after a restore take
  // the lost ones' numbers again but are other vouchers.
  std::uint32_t restores = 0;
};

// Company `index` of the dataset of `seed`. The first four have fixed names: "Acme Traders",
// "Sharma & Sons <Retail>", "Müller's Café" (named by a NAME child in the company list) and
// "नमस्ते Traders" (no inventory); later ones are "Branch N Traders".
Company generate_company(std::uint64_t seed, unsigned index, const DatasetSizes& sizes);
std::vector<Company> generate_companies(std::uint64_t seed, const DatasetSizes& sizes);

// As Tally does on save, every edited or added voucher takes the company's next ALTERID.
// Edits spread over the history, old vouchers included; returns how many were edited.
unsigned edit_vouchers(Company& company, unsigned count);
void add_vouchers(Company& company, unsigned count);

// Voucher text that departs from what Tally writes, for tests of how the agent reads it. Nothing
// departs by default.
struct VoucherTextFaults {
  std::uint64_t stray_alterid = 0;  // > 0: "<ALTERID>N</ALTERID>" after the first voucher
  std::string last_closer;          // not empty: the last voucher's closing tag, e.g. "</voucher>"
  // > 0: the reply ends right after the closing tag of this voucher, without the envelope's end,
  // as a reply cut off on the way.
  std::size_t cut_after = 0;
  // > 0: after this voucher comes <LINEERROR>line_error_text</LINEERROR> and no further voucher,
  // then the envelope ends normally, as Tally writes an error met while exporting.
  std::size_t line_error_after = 0;
  std::string line_error_text;
};

// "&", "<", ">" and, for attribute values, '"' as character references.
std::string xml_escape(std::string_view text);

std::string render_company_list(const std::vector<const Company*>& open_companies);
std::string render_ledgers(const Company& company);
std::string render_stock_items(const Company& company);
// Every voucher whose ALTERID is above `above`, in creation order.
std::string render_vouchers(const Company& company, std::uint64_t above,
                            const VoucherTextFaults& faults = {});

// The same text piece by piece, for streaming a reply of hundreds of megabytes without holding
// it: each call to next() gives the following piece of about `piece_size` bytes (the last one
// may be shorter), then an empty view at the end. The company must outlive the object.
class VoucherReplyPieces {
 public:
  VoucherReplyPieces(const Company& company, std::uint64_t above, std::size_t piece_size,
                     VoucherTextFaults faults = {});
  std::string_view next();

 private:
  void append_next_voucher();

  const Company& company_;
  std::uint64_t above_;
  VoucherTextFaults faults_;
  std::size_t written_ = 0;     // vouchers written so far
  bool cut_ = false;            // the reply ended at the cut: no envelope end follows
  std::size_t last_above_ = 0;  // one past the last voucher above `above`
  std::size_t piece_size_;
  std::size_t next_voucher_ = 0;
  bool started_ = false;
  bool finished_ = false;
  std::string piece_;
};

// What Tally answers when the company is not open: the collection with nothing in it.
std::string render_empty_collection();
std::string render_line_error(std::string_view message);

// The answer to the collection of the current company with its highest voucher ALTERID
// (NAME,ALTVCHID): the company, or an empty envelope for none. Without `with_alt_vch_id` the
// COMPANY element comes without ALTVCHID, as from a release that does not know the method.
std::string render_company_alt_vch_id(const Company* company, bool with_alt_vch_id = true);
// The highest ALTERID among the company's vouchers; 0 when it has none.
std::uint64_t max_voucher_alter_id(const Company& company);

}  // namespace orvane::sim
