// The reply scanners over a voucher export of more than 200 MB rendered by tally-sim's dataset,
// each beside a plain memchr pass and libdeflate level 6 compressing the same text in the same
// run: absolute speeds swing from machine to machine and run to run, the ratios between them do
// not.
// Names are "<text>/<operation>"; scripts/bench divides each scan's time by the deflate6 time of
// the same text.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tally/company_list_scanner.h"
#include "tally/reply_scanner.h"
#include "tally/voucher_batches.h"
#include "voucher_reply.h"

namespace {

constexpr std::size_t kVoucherReplyBytes = 200u * 1000 * 1000;
constexpr std::uint64_t kSeed = 20240401;

// The same text with every tag beginning with LEDGER or STOCKITEM renamed, so that looking for
// them must read to the end: the worst case of has_ledgers and has_stock_items.
std::string without_ledger_and_stock_tags(std::string text) {
  for (std::string_view tag : {"<LEDGER", "</LEDGER", "<STOCKITEM", "</STOCKITEM"}) {
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
      text[at + tag.size() - 1] = 'X';
  }
  return text;
}

// Tally's company list (NAME and GUID of each open company), with very many companies so that
// its scan can be timed at all.
std::string company_list() {
  orvane::sim::DatasetSizes sizes;
  sizes.vouchers = sizes.ledgers = sizes.stock_items = 0;
  std::vector<orvane::sim::Company> companies;
  std::vector<const orvane::sim::Company*> open;
  for (unsigned i = 0; i < 200000; ++i)
    companies.push_back(orvane::sim::generate_company(kSeed, i, sizes));
  for (const auto& company : companies) open.push_back(&company);
  return orvane::sim::render_company_list(open);
}

struct Text {
  const char* name;
  std::string text;
};

void set_bytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

template <class Scan>
void register_scan(const Text& t, const char* operation, Scan scan) {
  const std::string name = std::string(t.name) + "/" + operation;
  benchmark::RegisterBenchmark(name.c_str(), [&t, scan](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scan(t.text));
    set_bytes(state, t.text);
  })->Unit(benchmark::kMillisecond);
}

// A byte that never occurs, so memchr runs over the whole text: the floor of any scan.
void register_baselines(const Text& t) {
  register_scan(t, "memchr", [](const std::string& text) {
    return std::memchr(text.data(), '\x01', text.size()) != nullptr;
  });
  register_scan(t, "deflate6", [](const std::string& text) {
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(6), &libdeflate_free_compressor);
    static std::vector<char> out;
    out.resize(libdeflate_deflate_compress_bound(compressor.get(), text.size()));
    return libdeflate_deflate_compress(compressor.get(), text.data(), text.size(), out.data(),
                                       out.size());
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Static so the registered benchmarks may refer to them until the end of the run.
  static const Text vouchers{"vouchers", orvane::bench::voucher_reply(kSeed, kVoucherReplyBytes)};
  static const Text bare{"vouchers_without_ledger_or_stock_tags",
                         without_ledger_and_stock_tags(vouchers.text)};
  static const Text companies{"company_list", company_list()};
  if (vouchers.text.size() < kVoucherReplyBytes || orvane::has_ledgers(bare.text) ||
      orvane::has_stock_items(bare.text) || orvane::count_vouchers(vouchers.text) < 1000) {
    std::fprintf(stderr, "the generated replies are not what the benchmark needs\n");
    return 1;
  }
  std::fprintf(stderr, "voucher reply: %zu bytes, %zu vouchers; company list: %zu bytes\n",
               vouchers.text.size(), orvane::count_vouchers(vouchers.text), companies.text.size());

  register_baselines(vouchers);
  register_scan(vouchers, "count_vouchers", orvane::count_vouchers);
  register_scan(vouchers, "split_vouchers_xml_views", [](const std::string& text) {
    // The split alone: the batches as views, their pieces walked without copying.
    const orvane::VoucherBatches batches = orvane::split_vouchers_xml(text, 500);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < batches.size(); ++i)
      batches.for_each_piece(i, [&](std::string_view piece) { bytes += piece.size(); });
    return bytes;
  });
  register_scan(vouchers, "split_vouchers_xml", [](const std::string& text) {
    // Every batch is built and dropped in turn, as the uploader does.
    const orvane::VoucherBatches batches = orvane::split_vouchers_xml(text, 500);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < batches.size(); ++i) bytes += batches.text(i).size();
    return bytes;
  });
  register_scan(vouchers, "extract_max_alterid",
                [](const std::string& text) { return orvane::extract_max_alterid(text).str(); });
  register_scan(vouchers, "extract_date_range", orvane::extract_date_range);
  register_scan(vouchers, "tally_line_error", orvane::tally_line_error);

  register_baselines(bare);
  register_scan(bare, "has_ledgers", orvane::has_ledgers);
  register_scan(bare, "has_stock_items", orvane::has_stock_items);

  register_baselines(companies);
  register_scan(companies, "parse_companies", orvane::parse_companies);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
