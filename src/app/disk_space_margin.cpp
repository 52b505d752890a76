/*
 * Grants writes out of a byte budget, so that most calls cost a subtraction and the disk is asked
 * only when the budget falls short.
 */
#include "app/disk_space_margin.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace orvane {
namespace {

constexpr std::uint64_t kGB = std::uint64_t{1} << 30;
constexpr std::uint64_t kAskAgainEvery = std::uint64_t{64} << 20;
constexpr auto kUnknown = static_cast<std::uintmax_t>(-1);  // what space() gives on an error

std::filesystem::space_info space_of(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::space(folder, ec);
}

}  // namespace

std::uint64_t free_space_margin(std::uint64_t capacity) {
  return std::max(kGB, capacity / 20);
}

std::string margin_text(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / kGB);
  return text;
}

FreeSpaceGuard::FreeSpaceGuard(std::filesystem::path folder, DiskSpaceQuery query)
    : folder_(std::move(folder)), query_(query ? std::move(query) : DiskSpaceQuery(space_of)) {}

bool FreeSpaceGuard::allows(std::uint64_t n) {
  if (n <= budget_) {
    budget_ -= n;
    return true;
  }
  const std::filesystem::space_info disk = query_(folder_);
  if (disk.capacity == kUnknown || disk.available == kUnknown) {
    budget_ = kAskAgainEvery;
    return true;
  }
  margin_ = free_space_margin(disk.capacity);
  // The first test keeps the unsigned subtraction from wrapping round to a huge number on a disk
  // already below the margin.
  if (disk.available < margin_ || disk.available - margin_ < n) return false;
  // Cannot go below zero, since n fits both bounds here. With 9 GB above the margin, a 1 MB write
  // leaves a 63 MB budget; a 100 MB write leaves none.
  budget_ = std::min<std::uint64_t>(disk.available - margin_, std::max(kAskAgainEvery, n)) - n;
  return true;
}

}  // namespace orvane
