// Loading config.ini stays linear in its number of options: a data folder that gathered the
// watermarks of thousands of companies must not make every start slow. The complexity report
// (BigO) of Google Benchmark says which it is.
#include <benchmark/benchmark.h>

#include <string>

#include "app/configuration/config.h"

namespace {

std::string config_with_options(long long count) {
  std::string text = "[agent]\nmaster_key = mk\n";
  for (long long i = 0; i < count; ++i)
    text += "last_voucher_alterid__company " + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return text;
}

void BM_LoadConfig(benchmark::State& state) {
  const std::string text = config_with_options(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(orvane::config_from_text(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadConfig)->RangeMultiplier(4)->Range(625, 40000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
