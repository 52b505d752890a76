#pragma once
// A temporary file of the data folder that holds a reply too large for memory: created
// owner-only (it holds the company's books), written in order, read back at any offset, and
// gone when closed, also when the process is killed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/disk_space_margin.h"

namespace orvane {

// The name every spool file starts with; what remains of one after a crash is removed by
// remove_stale_spool_files.
inline constexpr std::string_view SPOOL_FILE_PREFIX = "orvane_spool-";

class SpoolFile {
 public:
  // Creates a new file in `folder`. Throws std::system_error naming the folder and the cause,
  // with `label` saying what the file holds ("voucher spool", "ledgers upload spool" …).
  // `disk_space` asks for the disk's free space (std::filesystem::space when empty).
  explicit SpoolFile(const std::filesystem::path& folder, std::string_view label = "voucher spool",
                     DiskSpaceQuery disk_space = {});
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // Appends the bytes. Throws std::system_error naming the file and the cause: a full disk, or
  // one that would have less than its margin free (disk_space_margin.h) once they are written.
  void append(std::string_view bytes);
  // Reads exactly n bytes at offset into out. Throws std::system_error when they cannot be read.
  // Safe to call from several threads at once.
  void read_at(std::uint64_t offset, char* out, std::size_t n) const;
  std::uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  void write_at_end(std::string_view bytes);

#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  std::string label_;
  std::filesystem::path path_;
  std::uint64_t size_ = 0;
  FreeSpaceGuard free_space_;
};

// Removes the spool files a killed run left in the folder. Call it only while no company sync
// of this PC can run (holding company_sync.lock): spools exist only during one.
void remove_stale_spool_files(const std::filesystem::path& folder);

}  // namespace orvane
