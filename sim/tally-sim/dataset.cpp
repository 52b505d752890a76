/*
 * Builds companies from a seed and sizes, and later edits or extends their vouchers. Each company
 * gets its own seed from the dataset seed and its index, and its random values are drawn from that
 * in a fixed order, so adding, removing or moving a draw changes the data after it. Ledgers and
 * stock items come before vouchers, which refer to them by index. All three take ALTERIDs from one
 * rising counter per company. Edits and additions start fresh random streams from the stored
 * company seed, so repeating the same calls in the same order repeats the result.
 */
#include "dataset.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace orvane::sim {
namespace {

// splitmix64: small, fast and the same on every platform, so a seed always gives the same data.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. For n == 0 it returns 0 without advancing the stream, so the size of an
  // empty list may be passed.
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }

 private:
  std::uint64_t state_;
};

constexpr std::array<const char*, 4> FIXED_COMPANY_NAMES = {
    "Acme Traders", "Sharma & Sons <Retail>", "Müller's Café", "नमस्ते Traders"};
// This and the next constant are positions in FIXED_COMPANY_NAMES; reordering the names moves the
// special cases to other companies.
constexpr unsigned NAME_AS_CHILD_COMPANY = 2;
constexpr unsigned NO_INVENTORY_COMPANY = 3;

struct FixedLedger {
  const char* name;
  const char* parent;
};
// These take the first ledger positions in this order. pick_party() relies on that to tell
// accounts from parties.
constexpr std::array<FixedLedger, 7> FIXED_LEDGERS = {{
    {"Cash", "Cash-in-Hand"},
    {"HDFC Bank", "Bank Accounts"},
    {"Sales", "Sales Accounts"},
    {"Purchase", "Purchase Accounts"},
    {"Output GST 18%", "Duties & Taxes"},
    {"Input GST 18%", "Duties & Taxes"},
    {"Profit & Loss A/c", "Primary"},
}};

constexpr std::array<const char*, 8> PARTY_NAMES = {
    "Gupta & Co", "Patel Stores",   "Iyer <Wholesale>", "D'Souza Traders",
    "Kumar Bros", "Reddy Agencies", "Åkesson Imports",  "श्री गणेश Stores"};

struct StockKind {
  const char* name;
  const char* parent;
  const char* unit;
};
constexpr std::array<StockKind, 6> STOCK_KINDS = {{
    {"Steel Rod 12mm", "Raw Materials", "Nos"},
    {"Cotton Fabric", "Textiles", "mtr"},
    {"Basmati Rice 25kg", "Groceries", "Bag"},
    {"LED Bulb 9W", "Electricals", "Nos"},
    {"Copper Wire <1mm>", "Electricals", "kg"},
    {"Tea & Coffee Pack", "Groceries", "Box"},
}};

constexpr std::chrono::sys_days FIRST_VOUCHER_DAY{std::chrono::year{2019} / 4 / 1};
// 2190 days, leap days not counted. Offsets stay below this, so generated dates end by 29 March
// 2025.
constexpr int HISTORY_DAYS = 6 * 365;

std::string make_guid(Random& random) {
  char text[40];
  // The first draw fills the first three groups and the second the last two. The 36 characters and
  // the terminator fit the buffer.
  const std::uint64_t a = random.next(), b = random.next();
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  return text;
}

std::uint32_t yyyymmdd(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  // For 1 April 2019: 20190000 + 400 + 1 = 20190401. Such numbers sort in date order.
  return static_cast<std::uint32_t>(static_cast<int>(ymd.year()) * 10000 +
                                    static_cast<unsigned>(ymd.month()) * 100 +
                                    static_cast<unsigned>(ymd.day()));
}

std::string company_name(unsigned index) {
  // Past the fixed names the number is one above the index: index 4 gives "Branch 5 Traders".
  if (index < FIXED_COMPANY_NAMES.size()) return FIXED_COMPANY_NAMES[index];
  return "Branch " + std::to_string(index + 1) + " Traders";
}

void generate_ledgers(Company& company, Random& random, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    Ledger ledger;
    if (i < FIXED_LEDGERS.size()) {
      ledger.name = FIXED_LEDGERS[i].name;
      ledger.parent = FIXED_LEDGERS[i].parent;
    } else {
      // Position 7 is party 0, "Gupta & Co 1", a debtor; position 8 is "Patel Stores 1", a
      // creditor; position 15 starts the names again with "Gupta & Co 2". The suffix keeps the
      // names distinct.
      const unsigned party = i - static_cast<unsigned>(FIXED_LEDGERS.size());
      ledger.name = std::string(PARTY_NAMES[party % PARTY_NAMES.size()]) + " " +
                    std::to_string(party / PARTY_NAMES.size() + 1);
      ledger.parent = party % 2 == 0 ? "Sundry Debtors" : "Sundry Creditors";
    }
    ledger.guid = make_guid(random);
    ledger.alter_id = ++company.max_alter_id;
    // Ranges from -10,000,000 to 9,999,999 paise, so balances of both signs occur. Opening and
    // closing are drawn independently and do not follow from the vouchers.
    ledger.opening_paise = static_cast<std::int64_t>(random.below(20'000'000)) - 10'000'000;
    ledger.closing_paise = static_cast<std::int64_t>(random.below(20'000'000)) - 10'000'000;
    ledger.pincode = std::to_string(110001 + random.below(800000));
    company.ledgers.push_back(std::move(ledger));
  }
}

void generate_stock_items(Company& company, Random& random, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    // Cycles through the kinds with a rising suffix: item 0 is "Steel Rod 12mm 1" and item 6 is
    // "Steel Rod 12mm 2".
    const StockKind& kind = STOCK_KINDS[i % STOCK_KINDS.size()];
    StockItem item;
    item.name = std::string(kind.name) + " " + std::to_string(i / STOCK_KINDS.size() + 1);
    item.parent = kind.parent;
    item.unit = kind.unit;
    item.guid = make_guid(random);
    item.alter_id = ++company.max_alter_id;
    item.rate_paise = static_cast<std::int64_t>(1000 + random.below(500'000));
    item.opening_quantity = static_cast<std::int32_t>(random.below(1000));
    item.closing_quantity = static_cast<std::int32_t>(random.below(1000));
    company.stock_items.push_back(std::move(item));
  }
}

VoucherKind pick_kind(Random& random) {
  // The limits are cumulative, giving 40% sales, 25% purchases, 20% receipts and 15% payments.
  const auto roll = random.below(100);
  if (roll < 40) return VoucherKind::sales;
  if (roll < 65) return VoucherKind::purchase;
  if (roll < 85) return VoucherKind::receipt;
  return VoucherKind::payment;
}

std::uint32_t pick_party(const Company& company, Random& random) {
  const auto fixed = static_cast<std::uint32_t>(FIXED_LEDGERS.size());
  const auto total = static_cast<std::uint32_t>(company.ledgers.size());
  // With no party ledgers the voucher falls back to position 0. Otherwise, with 20 ledgers, the
  // result is 7 to 19, never a fixed account.
  if (total <= fixed) return 0;
  return fixed + static_cast<std::uint32_t>(random.below(total - fixed));
}

// A new voucher with the next MASTERID and ALTERID; numbers run on per voucher type.
Voucher make_voucher(Company& company, Random& random, std::uint32_t date,
                     std::array<std::uint32_t, 4>& next_number) {
  Voucher voucher;
  voucher.kind = pick_kind(random);
  // Counts on the caller appending this voucher before asking for the next; otherwise two would
  // share a MASTERID.
  voucher.master_id = static_cast<std::uint32_t>(company.vouchers.size() + 1);
  voucher.alter_id = ++company.max_alter_id;
  voucher.date = date;
  // Indexed by the VoucherKind value, so the array needs one slot for each kind.
  voucher.number = ++next_number[static_cast<std::size_t>(voucher.kind)];
  voucher.party = pick_party(company, random);
  // Without stock items this is 0 and refers to nothing.
  voucher.stock_item = static_cast<std::uint32_t>(random.below(company.stock_items.size()));
  voucher.quantity = static_cast<std::uint32_t>(1 + random.below(50));
  voucher.base_paise = static_cast<std::int64_t>(50'000 + random.below(25'000'000));
  return voucher;
}

std::array<std::uint32_t, 4> last_numbers(const Company& company) {
  // Kinds without vouchers stay at 0, so their next number is 1.
  std::array<std::uint32_t, 4> numbers{};
  for (const Voucher& v : company.vouchers) {
    auto& n = numbers[static_cast<std::size_t>(v.kind)];
    n = std::max(n, v.number);
  }
  return numbers;
}

}  // namespace

Company generate_company(std::uint64_t seed, unsigned index, const DatasetSizes& sizes) {
  Company company;
  // Depends only on the dataset seed and index, so a company comes out the same however many
  // others are generated.
  company.seed = Random(seed ^ (0xC0FFEEULL + index)).next();
  Random random(company.seed);
  company.name = company_name(index);
  company.guid = make_guid(random);
  company.name_as_child = index == NAME_AS_CHILD_COMPANY;
  generate_ledgers(company, random, sizes.ledgers);
  if (index != NO_INVENTORY_COMPANY) generate_stock_items(company, random, sizes.stock_items);

  company.vouchers.reserve(sizes.vouchers);
  std::array<std::uint32_t, 4> next_number{};
  for (unsigned i = 0; i < sizes.vouchers; ++i) {
    // Spreads the vouchers evenly in rising date order: with 200 of them, voucher 100 falls on day
    // 100 * 2190 / 200 = 1095. The product is widened to 64 bits so that large counts do not
    // overflow.
    const auto offset = static_cast<int>(static_cast<std::uint64_t>(i) * HISTORY_DAYS /
                                         std::max(1u, sizes.vouchers));
    const auto date = yyyymmdd(FIRST_VOUCHER_DAY + std::chrono::days(offset));
    company.vouchers.push_back(make_voucher(company, random, date, next_number));
  }
  return company;
}

std::vector<Company> generate_companies(std::uint64_t seed, const DatasetSizes& sizes) {
  std::vector<Company> companies;
  companies.reserve(sizes.companies);
  for (unsigned i = 0; i < sizes.companies; ++i)
    companies.push_back(generate_company(seed, i, sizes));
  return companies;
}

unsigned edit_vouchers(Company& company, unsigned count) {
  const std::size_t total = company.vouchers.size();
  if (total == 0 || count == 0) return 0;
  // Capped so that step is at least 1 and no voucher is edited twice in a call.
  count = static_cast<unsigned>(std::min<std::size_t>(count, total));
  // The round counter gives each call its own stream, so repeated edits pick other starts and
  // amounts.
  Random random(company.seed ^ (0xED17ULL * ++company.edit_rounds));
  // Evenly spaced from a random start: distinct vouchers from all over the history.
  const std::size_t step = total / count;
  // For 200 vouchers and a count of 3, step is 66; a start of 190 picks 190, 56 and 122.
  const std::size_t start = random.below(total);
  for (std::size_t k = 0; k < count; ++k) {
    Voucher& voucher = company.vouchers[(start + k * step) % total];
    // Moves the voucher above every earlier ALTERID while its place, number and date stay as they
    // were.
    voucher.alter_id = ++company.max_alter_id;
    ++voucher.edits;
    // Adds 100 to 5000 paise, never zero, so every edit changes the amount.
    voucher.base_paise += static_cast<std::int64_t>(100 * (1 + random.below(50)));
  }
  return count;
}

void add_vouchers(Company& company, unsigned count) {
  // The current voucher count and the restores are mixed in, so a later batch, or one added after
  // a restore at the same count, differs. Two batches of 5 therefore do not equal one of 10.
  Random random(company.seed ^ (0xADD0ULL * (company.vouchers.size() + 1)) ^
                (0x5E5704EULL * company.restores));
  auto next_number = last_numbers(company);
  // New vouchers reuse the last one's date, which keeps the list in date order.
  const std::uint32_t date =
      company.vouchers.empty() ? yyyymmdd(FIRST_VOUCHER_DAY) : company.vouchers.back().date;
  company.vouchers.reserve(company.vouchers.size() + count);
  for (unsigned i = 0; i < count; ++i)
    company.vouchers.push_back(make_voucher(company, random, date, next_number));
}

}  // namespace orvane::sim
