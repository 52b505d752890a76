// The whole upload envelope (bundle escaping, gzip, AES-256-GCM, Base64, multipart body) over
// voucher exports of 50 MB and 200 MB rendered by tally-sim's dataset, beside libdeflate level 6
// compressing the same bundle alone, in the same run: the compression is the one step that
// cannot get cheaper, so the envelope is judged by its ratio to it.
// Names are "<size>/<operation>"; scripts/bench divides "envelope" by "deflate6" per size.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <memory>
#include <string>

#include "portal/bundle_json.h"
#include "portal/upload_envelope.h"
#include "voucher_reply.h"

namespace {

constexpr std::uint64_t kSeed = 20240402;

struct Reply {
  const char* name;
  std::string xml;
};

void set_bytes(benchmark::State& state, const std::string& xml) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(xml.size()));
}

void register_pair(const Reply& reply) {
  const std::string base = reply.name;
  benchmark::RegisterBenchmark((base + "/envelope").c_str(), [&reply](benchmark::State& state) {
    for (auto _ : state) {
      auto upload = orvane::build_upload_body("1042", "api-key",
                                              orvane::build_bundle("1042", "vouchers", reply.xml),
                                              true, true, "secret key", {{"is_first", "1"}});
      benchmark::DoNotOptimize(upload.body.data());
    }
    set_bytes(state, reply.xml);
  })->Unit(benchmark::kMillisecond);

  // Level 6 with a reused compressor over the bundle bytes: the floor of the envelope.
  benchmark::RegisterBenchmark((base + "/deflate6").c_str(), [&reply](benchmark::State& state) {
    const std::string bundle = orvane::build_bundle("1042", "vouchers", reply.xml);
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(6), &libdeflate_free_compressor);
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), bundle.size());
    std::unique_ptr<char[]> out(new char[bound]);
    for (auto _ : state)
      benchmark::DoNotOptimize(libdeflate_deflate_compress(compressor.get(), bundle.data(),
                                                           bundle.size(), out.get(), bound));
    set_bytes(state, reply.xml);
  })->Unit(benchmark::kMillisecond);

  // The escaping alone, to see its share.
  benchmark::RegisterBenchmark((base + "/bundle").c_str(), [&reply](benchmark::State& state) {
    for (auto _ : state)
      benchmark::DoNotOptimize(orvane::build_bundle("1042", "vouchers", reply.xml).data());
    set_bytes(state, reply.xml);
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  static const Reply replies[] = {
      {"50MB", orvane::bench::voucher_reply(kSeed, 50u * 1000 * 1000)},
      {"200MB", orvane::bench::voucher_reply(kSeed, 200u * 1000 * 1000)}};
  for (const Reply& reply : replies) register_pair(reply);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
