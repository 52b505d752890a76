// The reply scanners over a voucher export of more than 200 MB, each beside a plain memchr pass
// and libdeflate level 6 compressing the same text in the same run: absolute speeds swing from
// machine to machine and run to run, the ratios between them do not.
// Names are "<text>/<operation>"; scripts/bench divides each scan's time by the deflate6 time of
// the same text.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "generated_replies.h"
#include "tally/reply_scanner.h"

namespace {

constexpr std::size_t kVoucherReplyBytes = 210u * 1000 * 1000;
constexpr std::size_t kCompanyListBytes = 32u * 1000 * 1000;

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
  orvane::bench::ReplyGenerator generator(20240401);
  // Static so the registered benchmarks may refer to them until the end of the run.
  static const Text vouchers{"vouchers", generator.vouchers(kVoucherReplyBytes)};
  static const Text bare{"vouchers_without_entries", generator.vouchers(kVoucherReplyBytes, false)};
  static const Text companies{"company_list", generator.companies(kCompanyListBytes)};

  register_baselines(vouchers);
  register_scan(vouchers, "count_vouchers", orvane::count_vouchers);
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
