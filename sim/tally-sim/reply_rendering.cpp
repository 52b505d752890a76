// The reply texts, written the way Tally for Windows writes its XML exports.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "dataset.h"

namespace orvane::sim {
namespace {

// Opens each reply that carries a collection. REPLY_TAIL closes what is opened here, so the two
// must be changed together.
constexpr std::string_view REPLY_HEAD =
    "<ENVELOPE>\r\n"
    " <HEADER>\r\n"
    "  <VERSION>1</VERSION>\r\n"
    "  <STATUS>1</STATUS>\r\n"
    " </HEADER>\r\n"
    " <BODY>\r\n"
    "  <DESC>\r\n"
    "  </DESC>\r\n"
    "  <DATA>\r\n"
    "   <COLLECTION>\r\n";
constexpr std::string_view REPLY_TAIL =
    "   </COLLECTION>\r\n"
    "  </DATA>\r\n"
    " </BODY>\r\n"
    "</ENVELOPE>\r\n";

// Indents by depth: objects sit one space deeper than COLLECTION, their fields one more, and
// fields inside a .LIST element one more again.
constexpr std::string_view OBJECT = "    ";
constexpr std::string_view FIELD = "     ";
constexpr std::string_view LIST_FIELD = "      ";

// Stored unescaped and picked by master id, so 9 gives 9 % 7 = 2, the one with angle brackets.
// Between them they exercise escaping, letters that Windows-1252 has, and Devanagari, which it
// lacks.
constexpr std::string_view NARRATIONS[] = {
    "Being goods sold as per order",
    "Payment received with thanks & regards",
    "Goods purchased <urgent>",
    "Rent for März",
    "Müller's invoice settled",
    "बिक्री — नकद",
    "As per bill",
};

void append_number(std::string& out, std::uint64_t n) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// Paise as Tally writes amounts: "-1180.00".
void append_amount(std::string& out, std::int64_t paise) {
  // The sign is written by itself, because -50 paise have a whole part of 0, which would lose it:
  // the result is -0.50.
  if (paise < 0) out += '-';
  const std::uint64_t magnitude = static_cast<std::uint64_t>(std::llabs(paise));
  append_number(out, magnitude / 100);
  out += '.';
  // The two digits are written one by one, so that a small remainder keeps its zero: 118005 gives
  // 1180, then 0 and 5.
  out += static_cast<char>('0' + magnitude % 100 / 10);
  out += static_cast<char>('0' + magnitude % 10);
}

// Working byte by byte suits UTF-8, because the bytes of longer sequences are never below 0x80.
// The apostrophe stays as it is; attribute values here stand in double quotes, so it cannot end
// one.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// "{indent}<{tag}{attributes}>" and "</{tag}>\r\n": the frame of every field line.
void open_field(std::string& out, std::string_view indent, std::string_view tag,
                std::string_view attributes = {}) {
  out += indent;
  out += '<';
  out += tag;
  out += attributes;
  out += '>';
}

void close_field(std::string& out, std::string_view tag) {
  out += "</";
  out += tag;
  out += ">\r\n";
}

// indent <TAG attributes>value</TAG> CR LF, the value already in its final form.
void append_field(std::string& out, std::string_view indent, std::string_view tag,
                  std::string_view attributes, std::string_view value) {
  open_field(out, indent, tag, attributes);
  out += value;
  close_field(out, tag);
}

void append_text_field(std::string& out, std::string_view indent, std::string_view tag,
                       std::string_view text) {
  open_field(out, indent, tag);
  append_escaped(out, text);
  close_field(out, tag);
}

void append_number_field(std::string& out, std::string_view tag, std::uint64_t n) {
  open_field(out, FIELD, tag, " TYPE=\"Number\"");
  // The blank is part of the value as written, so a reader has to trim before it parses the
  // number.
  out += ' ';
  append_number(out, n);
  close_field(out, tag);
}

void append_amount_field(std::string& out, std::string_view indent, std::string_view tag,
                         std::int64_t paise) {
  open_field(out, indent, tag);
  append_amount(out, paise);
  close_field(out, tag);
}

void append_opening_tag(std::string& out, std::string_view tag, std::string_view name) {
  out += OBJECT;
  out += '<';
  out += tag;
  out += " NAME=\"";
  append_escaped(out, name);
  out += "\" RESERVEDNAME=\"\">\r\n";
}

void append_closing_tag(std::string& out, std::string_view tag) {
  out += OBJECT;
  out += "</";
  out += tag;
  out += ">\r\n";
}

void append_company(std::string& out, const Company& company) {
  // The name goes either into a NAME child or into the NAME attribute, not both; the GUID is
  // written either way.
  if (company.name_as_child) {
    out += OBJECT;
    out += "<COMPANY>\r\n";
  } else {
    append_opening_tag(out, "COMPANY", company.name);
  }
  append_field(out, FIELD, "GUID", " TYPE=\"String\"", company.guid);
  if (company.name_as_child) append_text_field(out, FIELD, "NAME", company.name);
  append_closing_tag(out, "COMPANY");
}

void append_ledger(std::string& out, const Ledger& ledger) {
  append_opening_tag(out, "LEDGER", ledger.name);
  append_field(out, FIELD, "GUID", " TYPE=\"String\"", ledger.guid);
  append_number_field(out, "ALTERID", ledger.alter_id);
  append_text_field(out, FIELD, "NAME", ledger.name);
  append_text_field(out, FIELD, "PARENT", ledger.parent);
  append_amount_field(out, FIELD, "CLOSINGBALANCE", ledger.closing_paise);
  append_amount_field(out, FIELD, "OPENINGBALANCE", ledger.opening_paise);
  out += FIELD;
  out += "<LEDMAILINGDETAILS.LIST>\r\n";
  append_field(out, LIST_FIELD, "PINCODE", "", ledger.pincode);
  append_text_field(out, LIST_FIELD, "MAILINGNAME", ledger.name);
  out += FIELD;
  out += "</LEDMAILINGDETAILS.LIST>\r\n";
  append_closing_tag(out, "LEDGER");
}

std::string quantity_text(std::int64_t quantity, std::string_view unit) {
  return " " + std::to_string(quantity) + " " + std::string(unit);
}

void append_stock_item(std::string& out, const StockItem& item) {
  const std::string_view unit = item.unit;
  append_opening_tag(out, "STOCKITEM", item.name);
  append_field(out, FIELD, "GUID", " TYPE=\"String\"", item.guid);
  append_number_field(out, "ALTERID", item.alter_id);
  append_text_field(out, FIELD, "NAME", item.name);
  append_text_field(out, FIELD, "PARENT", item.parent);
  // Units go out raw here and in the quantities and rates, so they must hold no character that
  // needs escaping.
  append_field(out, FIELD, "BASEUNITS", "", unit);
  append_field(out, FIELD, "CLOSINGBALANCE", "", quantity_text(item.closing_quantity, unit));
  // Stock on hand gets a negative value, with the same sign as a debit: 10 pieces at 2500 paise
  // give -250.00.
  append_amount_field(out, FIELD, "CLOSINGVALUE", -item.closing_quantity * item.rate_paise);
  std::string rate;
  append_amount(rate, item.rate_paise);
  append_field(out, FIELD, "RATE", "", rate + "/" + std::string(unit));
  append_field(out, FIELD, "OPENINGBALANCE", "", quantity_text(item.opening_quantity, unit));
  append_amount_field(out, FIELD, "OPENINGVALUE", -item.opening_quantity * item.rate_paise);
  append_closing_tag(out, "STOCKITEM");
}

// One side of a voucher's double entry. The paise are given without a sign for the side;
// append_ledger_entry negates them for debits. The name is only viewed, so its text must outlive
// the entry.
struct LedgerEntry {
  std::string_view ledger;
  bool deemed_positive;  // a debit, written with a negative amount
  std::int64_t paise;
};

void append_ledger_entry(std::string& out, const LedgerEntry& entry) {
  out += FIELD;
  out += "<ALLLEDGERENTRIES.LIST>\r\n";
  append_text_field(out, LIST_FIELD, "LEDGERNAME", entry.ledger);
  append_field(out, LIST_FIELD, "ISDEEMEDPOSITIVE", "", entry.deemed_positive ? "Yes" : "No");
  append_amount_field(out, LIST_FIELD, "AMOUNT",
                      entry.deemed_positive ? -entry.paise : entry.paise);
  out += FIELD;
  out += "</ALLLEDGERENTRIES.LIST>\r\n";
}

void append_inventory_entry(std::string& out, const StockItem& item, const Voucher& voucher,
                            bool inward) {
  const std::string_view unit = item.unit;
  out += FIELD;
  out += "<INVENTORYENTRIES.LIST>\r\n";
  append_text_field(out, LIST_FIELD, "STOCKITEMNAME", item.name);
  append_field(out, LIST_FIELD, "ISDEEMEDPOSITIVE", "", inward ? "Yes" : "No");
  std::string rate;
  // Whole paise, with the remainder dropped: 10000 for 3 pieces gives 33.33. The quantity must not
  // be zero.
  append_amount(rate, voucher.base_paise / voucher.quantity);
  rate += '/';
  rate += unit;
  append_field(out, LIST_FIELD, "RATE", "", rate);
  // Negative for goods coming in, so the amount equals that of the Purchase or Sales ledger entry,
  // sign included.
  append_amount_field(out, LIST_FIELD, "AMOUNT", inward ? -voucher.base_paise : voucher.base_paise);
  const std::string quantity = quantity_text(voucher.quantity, unit);
  append_field(out, LIST_FIELD, "ACTUALQTY", "", quantity);
  append_field(out, LIST_FIELD, "BILLEDQTY", "", quantity);
  out += FIELD;
  out += "</INVENTORYENTRIES.LIST>\r\n";
}

std::string_view type_name(VoucherKind kind) {
  switch (kind) {
    case VoucherKind::sales:
      return "Sales";
    case VoucherKind::purchase:
      return "Purchase";
    case VoucherKind::receipt:
      return "Receipt";
    case VoucherKind::payment:
      return "Payment";
  }
  // For a kind with no case above; append_ledger_entries writes no entries for such a kind.
  return "Journal";
}

std::string voucher_guid(const Company& company, const Voucher& voucher) {
  char suffix[16];
  auto end = std::to_chars(suffix, suffix + sizeof suffix, voucher.master_id, 16).ptr;
  // Pads the hexadecimal master id with zeros to eight digits, so 26 gives the company GUID
  // followed by -0000001a. The id must fit into eight digits for the padding count to hold.
  return company.guid + "-" + std::string(8 - (end - suffix), '0') + std::string(suffix, end);
}

void append_ledger_entries(std::string& out, std::string_view party, const Voucher& voucher) {
  // The tax is cut to whole paise and the total built from it, so the entries cancel out: a base
  // of 10005 gives tax 1800 and total 11805, and a sale writes -118.05, 100.05 and 18.00.
  const std::int64_t tax = voucher.base_paise * 18 / 100;
  const std::int64_t total = voucher.base_paise + tax;
  switch (voucher.kind) {
    case VoucherKind::sales:
      append_ledger_entry(out, {party, true, total});
      append_ledger_entry(out, {"Sales", false, voucher.base_paise});
      append_ledger_entry(out, {"Output GST 18%", false, tax});
      break;
    case VoucherKind::purchase:
      append_ledger_entry(out, {party, false, total});
      append_ledger_entry(out, {"Purchase", true, voucher.base_paise});
      append_ledger_entry(out, {"Input GST 18%", true, tax});
      break;
    case VoucherKind::receipt:
      append_ledger_entry(out, {party, false, voucher.base_paise});
      append_ledger_entry(out, {"HDFC Bank", true, voucher.base_paise});
      break;
    case VoucherKind::payment:
      append_ledger_entry(out, {party, true, voucher.base_paise});
      append_ledger_entry(out, {"Cash", false, voucher.base_paise});
      break;
  }
}

// Appends one whole VOUCHER element. A closer that is not empty takes the place of the closing tag
// and is written raw, so it can leave the element badly closed.
void append_voucher(std::string& out, const Company& company, const Voucher& voucher,
                    std::string_view closer = {}) {
  const std::string guid = voucher_guid(company, voucher);
  const bool trade = voucher.kind == VoucherKind::sales || voucher.kind == VoucherKind::purchase;
  // Receipts and payments list no goods, nor does a company without stock items, where the
  // stock_item index would point at nothing. The flag also decides OBJVIEW, so the view and the
  // inventory entry stay in step.
  const bool with_inventory = trade && !company.stock_items.empty();
  const std::string_view type = type_name(voucher.kind);

  out += OBJECT;
  out += "<VOUCHER REMOTEID=\"";
  out += guid;
  out += "\" VCHTYPE=\"";
  out += type;
  out += "\" ACTION=\"Create\" OBJVIEW=\"";
  out += with_inventory ? "Invoice Voucher View" : "Accounting Voucher View";
  out += "\">\r\n";
  append_field(out, FIELD, "GUID", "", guid);
  append_number_field(out, "ALTERID", voucher.alter_id);
  append_number_field(out, "MASTERID", voucher.master_id);
  char date[12];
  auto date_end = std::to_chars(date, date + sizeof date, voucher.date).ptr;
  append_field(out, FIELD, "DATE", " TYPE=\"Date\"", std::string_view(date, date_end - date));
  append_field(out, FIELD, "VOUCHERTYPENAME", "", type);
  char number[12];
  auto number_end = std::to_chars(number, number + sizeof number, voucher.number).ptr;
  append_field(out, FIELD, "VOUCHERNUMBER", "", std::string_view(number, number_end - number));
  // An index past the last ledger stands for Cash: with 20 ledgers, 0 to 19 name a ledger and 20
  // gives Cash.
  const std::string_view party = voucher.party < company.ledgers.size()
                                     ? std::string_view(company.ledgers[voucher.party].name)
                                     : std::string_view("Cash");
  append_text_field(out, FIELD, "PARTYLEDGERNAME", party);
  std::string narration(NARRATIONS[voucher.master_id % std::size(NARRATIONS)]);
  if (voucher.edits > 0) narration += " (edited " + std::to_string(voucher.edits) + ")";
  append_text_field(out, FIELD, "NARRATION", narration);
  append_ledger_entries(out, party, voucher);
  if (with_inventory)
    append_inventory_entry(out, company.stock_items[voucher.stock_item], voucher,
                           voucher.kind == VoucherKind::purchase);
  if (closer.empty()) {
    append_closing_tag(out, "VOUCHER");
  } else {
    out += OBJECT;
    out += closer;
    out += "\r\n";
  }
}

void append_line_error(std::string& out, std::string_view indent, std::string_view message) {
  out += indent;
  out += "<LINEERROR>";
  append_escaped(out, message);
  out += "</LINEERROR>\r\n";
}

// Stands between vouchers, at their depth, and unlike append_number_field writes neither a TYPE
// nor a blank.
void append_stray_alterid(std::string& out, std::uint64_t alter_id) {
  out += OBJECT;
  out += "<ALTERID>";
  append_number(out, alter_id);
  out += "</ALTERID>\r\n";
}

// Strictly greater, so a client that passes the highest id it has seen does not get that voucher
// again.
bool is_above(std::uint64_t alter_id, std::uint64_t above) {
  return alter_id > above;
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

// Takes the list as given: choosing the open companies is the caller's task, and no pointer may be
// null.
std::string render_company_list(const std::vector<const Company*>& open_companies) {
  std::string out(REPLY_HEAD);
  for (const Company* company : open_companies) append_company(out, *company);
  out += REPLY_TAIL;
  return out;
}

// Lists each ledger whatever its ALTERID; of the collections rendered here, only vouchers are
// filtered by a limit.
std::string render_ledgers(const Company& company) {
  std::string out(REPLY_HEAD);
  for (const Ledger& ledger : company.ledgers) append_ledger(out, ledger);
  out += REPLY_TAIL;
  return out;
}

std::string render_stock_items(const Company& company) {
  std::string out(REPLY_HEAD);
  for (const StockItem& item : company.stock_items) append_stock_item(out, item);
  out += REPLY_TAIL;
  return out;
}

// Prepares a reply that next() hands out piece by piece. The last voucher above the limit is
// looked up in advance, since it has to be known while writing for last_closer to be used.
// last_above_ is its position counted from 1, and 0 means none: for ALTERIDs 5, 9, 3 and a limit
// of 4 the search from the back stops at 2.
VoucherReplyPieces::VoucherReplyPieces(const Company& company, std::uint64_t above,
                                       std::size_t piece_size, VoucherTextFaults faults)
    : company_(company), above_(above), faults_(std::move(faults)), piece_size_(piece_size) {
  piece_.reserve(piece_size + 4096);
  const auto& vouchers = company_.vouchers;
  for (std::size_t i = vouchers.size(); i > 0 && last_above_ == 0; --i)
    if (is_above(vouchers[i - 1].alter_id, above_)) last_above_ = i;
}

// Takes the next voucher off the list, writes it if it is above the limit and then applies the
// faults, which count written vouchers, not skipped ones. A cut comes first and returns, so it
// suppresses a stray ALTERID or error line due at the same voucher. Counts of 0 never match,
// because written_ is at least 1 by then.
void VoucherReplyPieces::append_next_voucher() {
  const std::size_t index = next_voucher_++;
  const Voucher& voucher = company_.vouchers[index];
  if (!is_above(voucher.alter_id, above_)) return;
  const bool last = index + 1 == last_above_;
  append_voucher(piece_, company_, voucher, last ? faults_.last_closer : std::string_view());
  ++written_;
  if (written_ == faults_.cut_after) {
    piece_.resize(piece_.size() - 2);  // the reply ends with the closing tag itself
    cut_ = true;
    return;
  }
  if (written_ == 1 && faults_.stray_alterid != 0)
    append_stray_alterid(piece_, faults_.stray_alterid);
  if (written_ == faults_.line_error_after) {
    append_line_error(piece_, OBJECT, faults_.line_error_text);
    // Skips the remaining vouchers; next() still adds the tail, so the envelope is closed properly
    // after the error.
    next_voucher_ = company_.vouchers.size();
  }
}

// Refills one buffer and returns a view of it, so a piece must be used before the next call. An
// empty piece means the end and cannot come earlier: the first piece has the head, and each later
// one has a voucher or the tail.
std::string_view VoucherReplyPieces::next() {
  piece_.clear();
  if (finished_) return piece_;
  if (!started_) {
    piece_ += REPLY_HEAD;
    started_ = true;
  }
  const auto& vouchers = company_.vouchers;
  // The size is checked between vouchers, so a piece can overshoot by its last voucher but does
  // not split a UTF-8 sequence, which the encoding step relies on.
  while (!cut_ && next_voucher_ < vouchers.size() && piece_.size() < piece_size_)
    append_next_voucher();
  if (cut_) {
    // No tail after a cut: the reply stops inside the open collection.
    finished_ = true;
  } else if (next_voucher_ == vouchers.size() && piece_.size() < piece_size_) {
    // If the last voucher filled the piece, this waits for the next call, which then returns the
    // tail alone.
    piece_ += REPLY_TAIL;
    finished_ = true;
  }
  return piece_;
}

std::string render_vouchers(const Company& company, std::uint64_t above,
                            const VoucherTextFaults& faults) {
  // Sized from a sample, so that a large reply is not copied while it grows.
  constexpr std::size_t SAMPLE = 256;
  std::string sample;
  // With 256 sampled vouchers of 1000 bytes on average and 10000 in all, 10501024 bytes are
  // reserved: 5 percent spare and 1024 on top. The sample ignores the limit, so a filtered reply
  // may need far less. Without vouchers nothing is reserved, which also avoids dividing by zero.
  const std::size_t sampled = std::min(SAMPLE, company.vouchers.size());
  for (std::size_t i = 0; i < sampled; ++i) append_voucher(sample, company, company.vouchers[i]);
  std::string out;
  if (sampled > 0) out.reserve(sample.size() / sampled * company.vouchers.size() * 21 / 20 + 1024);
  VoucherReplyPieces pieces(company, above, std::size_t(1) << 20, faults);
  for (auto piece = pieces.next(); !piece.empty(); piece = pieces.next()) out += piece;
  return out;
}

std::string render_empty_collection() {
  std::string out(REPLY_HEAD);
  out += REPLY_TAIL;
  return out;
}

// Has STATUS 0 and no COLLECTION element, unlike an error line inside a voucher reply, which
// follows a head with STATUS 1.
std::string render_line_error(std::string_view message) {
  std::string out =
      "<ENVELOPE>\r\n"
      " <HEADER>\r\n"
      "  <VERSION>1</VERSION>\r\n"
      "  <STATUS>0</STATUS>\r\n"
      " </HEADER>\r\n"
      " <BODY>\r\n"
      "  <DATA>\r\n";
  append_line_error(out, "   ", message);
  out +=
      "  </DATA>\r\n"
      " </BODY>\r\n"
      "</ENVELOPE>\r\n";
  return out;
}

// Looks at every voucher and so does not rely on their order; an empty list gives 0.
std::uint64_t max_voucher_alter_id(const Company& company) {
  std::uint64_t max = 0;
  for (const Voucher& voucher : company.vouchers) max = std::max(max, voucher.alter_id);
  return max;
}

// A null company gives an empty envelope; a company without with_alt_vch_id gives a COMPANY
// element that lacks ALTVCHID. This reply has no HEADER or BODY, so REPLY_HEAD and REPLY_TAIL are
// not used.
std::string render_company_alt_vch_id(const Company* company, bool with_alt_vch_id) {
  std::string out = "<ENVELOPE>\r\n";
  if (company) {
    out += " <COMPANY NAME=\"";
    append_escaped(out, company->name);
    out += "\" RESERVEDNAME=\"\">\r\n";
    if (with_alt_vch_id) {
      // Tally leaves a number that is zero empty: a company without vouchers has no value.
      const std::uint64_t highest = max_voucher_alter_id(*company);
      open_field(out, "  ", "ALTVCHID", " TYPE=\"Number\"");
      if (highest != 0) {
        out += ' ';
        append_number(out, highest);
      }
      close_field(out, "ALTVCHID");
    }
    out += " </COMPANY>\r\n";
  }
  out += "</ENVELOPE>\r\n";
  return out;
}

}  // namespace orvane::sim
