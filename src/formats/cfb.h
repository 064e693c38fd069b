// The compound file container (OLE2 structured storage) that holds the
// streams of legacy binary Office documents. Only what the workbook reader
// needs: open a file, find a stream by name, read it whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace tavok {

class CompoundFile {
 public:
  CompoundFile() = default;
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;
  CompoundFile(CompoundFile&& other) noexcept = default;
  CompoundFile& operator=(CompoundFile&& other) noexcept = default;

  // Opens `path` and reads the header, the FAT (through the DIFAT), the
  // mini FAT and the directory. Error texts are bare details ("not a
  // compound document (bad signature)"), or an I/O failure; the caller adds
  // its prefix.
  static Result<CompoundFile> open(std::string_view path);

  // The names of the stream entries directly below the root storage, in
  // directory-tree order.
  std::vector<std::string> root_stream_names() const;

  // Whether the root storage holds a stream called `name` (ASCII letters
  // compared case-blind, as the container does).
  bool has_stream(std::string_view name) const;

  // The whole content of the root-level stream `name`, read through its
  // sector chain into one buffer.
  Result<std::string> read_stream(std::string_view name) const;

 private:
  struct Entry {
    std::u16string name;
    std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    std::uint32_t left = 0, right = 0, child = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  // The phases of open, in order.
  Result<void> load();
  Result<void> read_header(char* header);
  Result<std::vector<std::uint32_t>> fat_sector_ids(const char* header) const;
  Result<void> read_difat(std::uint32_t first, std::uint32_t wanted,
                          std::vector<std::uint32_t>& fat_ids) const;
  Result<void> read_fat(const std::vector<std::uint32_t>& fat_ids);
  Result<void> read_directory(std::uint32_t first_dir, std::uint16_t major);
  static Entry directory_entry(const char* e, std::uint16_t major);
  Result<void> read_mini_fat(std::uint32_t first_mini_fat);
  Result<std::vector<std::uint32_t>> chain(const std::vector<std::uint32_t>& table,
                                           std::uint32_t start, std::uint64_t limit,
                                           std::uint64_t max_links) const;
  Result<void> read_sectors(const std::vector<std::uint32_t>& sectors, std::uint64_t size,
                            char* out) const;
  Result<void> read_at(std::uint64_t offset, std::size_t size, char* out) const;
  std::vector<std::uint32_t> root_children() const;
  const Entry* find(std::string_view name) const;

  UniqueFd fd_;
  std::uint64_t file_size_ = 0;
  unsigned sector_shift_ = 9;
  unsigned mini_shift_ = 6;
  std::uint32_t sector_count_ = 0;  // sectors that start inside the file
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  bool has_mini_fat_ = false;
  std::string mini_fat_error_;  // a damaged mini FAT, told when it is needed
  std::vector<Entry> entries_;
};

}  // namespace tavok
