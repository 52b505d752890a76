#pragma once
// The free space a spool file leaves on its disk. The data folder is on the system disk, where
// Tally keeps its company data as well: a reply that never ends (or a history larger than the
// disk) must fail the company long before Tally or Windows find the disk full, since a save that
// fails half-way can damage Tally's books, while a refused spool only fails this sync (its
// watermark stays, nothing is lost).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace orvane {

// How the free space of a folder's disk is asked; std::filesystem::space by default.
using DiskSpaceQuery = std::function<std::filesystem::space_info(const std::filesystem::path&)>;

// 1 GB or 5 % of the disk, whichever is larger: on a small system disk of 32 to 128 GB (common
// on office PCs) 5 % is what Windows updates and Tally's own growth need; 1 GB is the least
// anywhere. Refusing early costs only one company's sync, never Tally's data.
std::uint64_t free_space_margin(std::uint64_t capacity);

// "1.0 GB", "3.2 GB": a margin as a message gives it.
std::string margin_text(std::uint64_t bytes);

// Keeps the writes of one file within the disk's free space less the margin. The disk is asked
// again at least every 64 MB written, so that others' use of it (Tally's) counts too.
class FreeSpaceGuard {
 public:
  explicit FreeSpaceGuard(std::filesystem::path folder, DiskSpaceQuery query = {});
  // Whether n more bytes may be written. A disk that cannot be asked is not held against the
  // write. On false, margin() is the margin that would have been crossed.
  bool allows(std::uint64_t n);
  std::uint64_t margin() const { return margin_; }

 private:
  std::filesystem::path folder_;
  DiskSpaceQuery query_;
  std::uint64_t budget_ = 0;  // bytes that may be written before the disk is asked again
  std::uint64_t margin_ = 0;
};

}  // namespace orvane
