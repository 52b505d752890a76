#pragma once
// A voucher export of at least a given size, rendered by tally-sim's dataset without a server.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset.h"

namespace orvane::bench {

// The whole voucher history of one company of the dataset `seed`, sized from a sample of a
// thousand vouchers so that it holds at least `bytes` bytes.
inline std::string voucher_reply(std::uint64_t seed, std::size_t bytes) {
  sim::DatasetSizes sizes;
  sizes.vouchers = 1000;
  const std::size_t sample =
      sim::render_vouchers(sim::generate_company(seed, 0, sizes), 0).size();
  sizes.vouchers = static_cast<unsigned>(bytes / (sample / 1000) * 21 / 20);
  return sim::render_vouchers(sim::generate_company(seed, 0, sizes), 0);
}

}  // namespace orvane::bench
