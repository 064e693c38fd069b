// Read access to ZIP archives (the container of xlsx, xlsb, ods, docx and
// other packages). The central directory is read once when the archive is
// opened; members are streamed, inflated chunk by chunk, never whole.
//
// Every error text is one line with no prefix of its own, except
// "I/O error: <os error text>" for failures of the operating system (of
// kind FailureKind::Io), so that format readers can put their own prefix in
// front ("Xlsx error: ...").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/byte_source.h"

namespace tavok {

// Members whose declared uncompressed size is larger than this are refused.
inline constexpr std::uint64_t kZipMaxMemberSize = std::uint64_t{4} << 30;  // 4 GiB

// Against zip bombs: the ZIP members that one job reads may inflate to this
// many bytes in all, counted over every archive it opens and every time a
// member is read. Real workbooks of a million rows stay below a gigabyte;
// four gibibytes take the inflater a few seconds, and no ratio of sizes is
// needed (real XML compresses beyond a hundred times).
inline constexpr std::uint64_t kZipInflationBudget = std::uint64_t{4} << 30;  // 4 GiB

// Sets what is left of the budget. The tool never calls it (one run, one
// job, one budget); tests do, to start afresh or to try a small budget.
void set_zip_inflation_budget(std::uint64_t bytes);

// Whether large deflated members are inflated on a second thread, ahead of
// their reader (when more than one processor is available). The tool never
// switches it off; tests do, to check both paths alike.
void use_read_ahead(bool enabled);

struct ZipEntry {
  std::string name;  // as stored in the central directory (bytes, exact)
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;  // as the central directory declares it
  std::uint32_t crc32 = 0;
  int method = 0;  // 0 stored, 8 deflate; anything else cannot be read
  bool encrypted = false;
  // Position of the entry in the central directory (used to open it).
  std::uint64_t directory_pos = 0;
  std::uint64_t index = 0;
};

class ZipArchive;
class ZipMemberStream;

// A member opened for reading. It inflates as it is read and checks the
// result against the central directory: inflating past the declared size
// (a zip bomb), data that ends early, and a CRC mismatch are errors. A large
// deflated member is inflated a few chunks ahead on a second thread; its
// errors still come at the point of the data where they arise.
// Several member readers of one archive may be open at once; each must not
// outlive its archive.
class ZipMemberReader final : public ByteSource {
 public:
  ~ZipMemberReader() override;
  ZipMemberReader(const ZipMemberReader&) = delete;
  ZipMemberReader& operator=(const ZipMemberReader&) = delete;

  // Up to `n` inflated bytes into `dst`; 0 at the end of the member (after
  // which the size and CRC have been verified).
  Result<std::size_t> read(char* dst, std::size_t n) override;

  const ZipEntry& entry() const { return entry_; }

 private:
  friend class ZipArchive;
  struct State;
  ZipMemberReader(const ZipArchive& archive, const ZipEntry& entry, std::uint64_t data_offset,
                  bool check_crc);

  const ZipArchive& archive_;
  ZipEntry entry_;
  std::unique_ptr<State> state_;
};

class ZipArchive {
 public:
  struct File;  // the open archive file (implementation detail)

  // Opens the archive at `path`. Errors: "I/O error: No such file or
  // directory (os error 2)" and the like for a file that cannot be opened or
  // read; "I/O error: Is a directory (os error 21)" for a directory; a
  // description such as "not a ZIP archive (no central directory found)"
  // for data that is not a ZIP archive or whose directory is damaged.
  static Result<std::unique_ptr<ZipArchive>> open(std::string_view path);
  // Opens the archive in the open file `fd`, which it takes over (and closes,
  // also on failure): a package that exists only in memory.
  static Result<std::unique_ptr<ZipArchive>> open_fd(int fd);

  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Every member, in central-directory order.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The first member whose name is exactly `name`, or nullptr.
  const ZipEntry* find(std::string_view name) const;
  // Like find, but when there is no exact match, also accepts a member whose
  // name differs only in ASCII case or in using '\' for '/' (package part
  // names are case-insensitive, and some writers use backslashes).
  const ZipEntry* find_loose(std::string_view name) const;

  // Opens a member for streaming. Refuses encrypted members, unknown
  // compression methods, members declaring more than kZipMaxMemberSize
  // bytes, and members whose data lies outside the file. A reader that has
  // already read the member whole once, with its CRC checked, may pass
  // check_crc = false for the next pass.
  Result<std::unique_ptr<ZipMemberReader>> open_member(const ZipEntry& entry,
                                                       bool check_crc = true) const;

  // Reads a whole member into memory; refused (with an error) when its
  // declared size exceeds `max_size`.
  Result<std::string> read_member(const ZipEntry& entry, std::uint64_t max_size) const;
  // The same by exact name; "member <name> not found" when it is missing.
  Result<std::string> read_member(std::string_view name, std::uint64_t max_size) const;

 private:
  friend class ZipMemberStream;
  ZipArchive() = default;
  // Reads exactly `n` bytes at `offset` of the archive file.
  Result<void> read_at(std::uint64_t offset, char* dst, std::size_t n) const;
  // Reads up to `n` bytes at `offset`; returns how many (fewer at the end).
  Result<std::size_t> read_some_at(std::uint64_t offset, char* dst, std::size_t n) const;

  std::unique_ptr<File> file_;
  void* unz_ = nullptr;  // minizip handle, used for the directory and local headers
  std::vector<ZipEntry> entries_;
};

}  // namespace tavok
