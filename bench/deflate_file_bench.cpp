// The yardstick of the headless export measurement (scripts/bench): the CPU time libdeflate
// takes to compress a file at level 6, best of three, in seconds. Without a file it says so and
// does nothing, so that running every benchmark plainly stays harmless.
#include <libdeflate.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("deflate_file_bench FILE: CPU seconds of libdeflate level 6 over FILE\n");
    return 0;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(6), libdeflate_free_compressor);
  std::vector<char> out(libdeflate_deflate_compress_bound(compressor.get(), data.size()));
  double best = 1e30;
  std::size_t compressed = 0;
  for (int round = 0; round < 3; ++round) {
    const double start = cpu_seconds();
    compressed = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(),
                                             out.data(), out.size());
    best = std::min(best, cpu_seconds() - start);
  }
  std::printf("bytes=%zu compressed=%zu cpu_seconds=%.3f\n", data.size(), compressed, best);
  return 0;
}
