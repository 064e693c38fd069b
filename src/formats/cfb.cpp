#include "formats/cfb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/bytes.h"
#include "base/os_error.h"

namespace tavok {

namespace {

constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint64_t kMiniStreamCutoff = 4096;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

char16_t ascii_upper16(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - 32 : c;
}

bool name_matches(const std::u16string& entry, std::string_view name) {
  if (entry.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (ascii_upper16(entry[i]) != ascii_upper16(static_cast<char16_t>(c))) return false;
  }
  return true;
}

std::string narrow_name(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace

Result<CompoundFile> CompoundFile::open(std::string_view path) {
  if (path_has_nul(path)) return io_failure(kNulInPathText);
  std::string p(path);
  CompoundFile cf;
  do {
    cf.fd_.reset(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  } while (!cf.fd_.valid() && errno == EINTR);
  if (!cf.fd_.valid()) return io_failure(errno);
  struct stat st;
  if (::fstat(cf.fd_.get(), &st) != 0) return io_failure(errno);
  if (S_ISDIR(st.st_mode)) return io_failure(EISDIR);
  cf.file_size_ = static_cast<std::uint64_t>(st.st_size);
  auto loaded = cf.load();
  if (!loaded) return loaded.failure();
  return cf;
}

Result<void> CompoundFile::read_at(std::uint64_t offset, std::size_t size, char* out) const {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_.get(), out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_failure(errno);
    }
    if (n == 0) return fail("the file is truncated");
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> CompoundFile::load() {
  char header[kHeaderSize];
  if (auto r = read_header(header); !r) return r;
  auto fat_ids = fat_sector_ids(header);
  if (!fat_ids) return fat_ids.failure();
  if (auto r = read_fat(*fat_ids); !r) return r;
  const std::uint16_t major = load_le16(header + 0x1A);
  if (auto r = read_directory(load_le32(header + 0x30), major); !r) return r;
  return read_mini_fat(load_le32(header + 0x3C));
}

// The signature, the header whole, and the sector sizes it gives.
Result<void> CompoundFile::read_header(char* header) {
  if (file_size_ < sizeof kSignature || !read_at(0, sizeof kSignature, header) ||
      std::memcmp(header, kSignature, sizeof kSignature) != 0) {
    return fail("not a compound document (bad signature)");
  }
  if (file_size_ < kHeaderSize) return fail("the compound document header is truncated");
  if (auto r = read_at(0, kHeaderSize, header); !r) return r;

  sector_shift_ = load_le16(header + 0x1E);
  mini_shift_ = load_le16(header + 0x20);
  if (sector_shift_ != 9 && sector_shift_ != 12) {
    return fail("unsupported sector size in the compound document header");
  }
  if (mini_shift_ < 2 || mini_shift_ >= sector_shift_) {
    return fail("unsupported mini sector size in the compound document header");
  }
  const std::uint64_t ss = std::uint64_t{1} << sector_shift_;
  sector_count_ = file_size_ > ss ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                        (file_size_ - ss + ss - 1) / ss, kMaxRegSect))
                                  : 0;
  return {};
}

// The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
Result<std::vector<std::uint32_t>> CompoundFile::fat_sector_ids(const char* header) const {
  std::uint32_t fat_sectors = load_le32(header + 0x2C);
  if (fat_sectors == 0) return fail("the compound document has no allocation table");
  if (fat_sectors > sector_count_) {
    return fail("the allocation table is larger than the file (truncated or damaged)");
  }
  std::vector<std::uint32_t> fat_ids;
  fat_ids.reserve(fat_sectors);
  for (std::size_t i = 0; i < 109 && fat_ids.size() < fat_sectors; ++i) {
    std::uint32_t id = load_le32(header + 0x4C + 4 * i);
    if (id > kMaxRegSect) break;
    fat_ids.push_back(id);
  }
  if (fat_ids.size() < fat_sectors && fat_ids.size() == 109) {
    if (auto r = read_difat(load_le32(header + 0x44), fat_sectors, fat_ids); !r) {
      return r.failure();
    }
  }
  if (fat_ids.empty()) return fail("the compound document has no allocation table");
  return fat_ids;
}

// FAT sector ids from the DIFAT chain from `first`, up to `wanted` in all;
// each DIFAT sector ends with the number of the next one.
Result<void> CompoundFile::read_difat(std::uint32_t first, std::uint32_t wanted,
                                      std::vector<std::uint32_t>& fat_ids) const {
  const std::uint64_t ss = std::uint64_t{1} << sector_shift_;
  const std::uint32_t per_sector = static_cast<std::uint32_t>(ss / 4);
  std::vector<bool> seen(sector_count_, false);
  std::string buf(ss, '\0');
  std::uint32_t cur = first;
  while (fat_ids.size() < wanted) {
    if (cur == kEndOfChain || cur == kFreeSect) break;
    if (cur >= sector_count_) return fail("a DIFAT sector lies outside the file");
    if (seen[cur]) return fail("the DIFAT chain loops (damaged file)");
    seen[cur] = true;
    if (auto r = read_at((std::uint64_t{cur} + 1) << sector_shift_, ss, buf.data()); !r) {
      return r;
    }
    for (std::uint32_t i = 0; i + 1 < per_sector && fat_ids.size() < wanted; ++i) {
      std::uint32_t id = load_le32(buf.data() + 4 * i);
      if (id > kMaxRegSect) return {};
      fat_ids.push_back(id);
    }
    cur = load_le32(buf.data() + 4 * (per_sector - 1));
  }
  return {};
}

Result<void> CompoundFile::read_fat(const std::vector<std::uint32_t>& fat_ids) {
  const std::uint64_t ss = std::uint64_t{1} << sector_shift_;
  const std::uint32_t per_sector = static_cast<std::uint32_t>(ss / 4);
  fat_.resize(fat_ids.size() * per_sector);
  std::string buf(ss, '\0');
  for (std::size_t i = 0; i < fat_ids.size(); ++i) {
    if (fat_ids[i] >= sector_count_)
      return fail("an allocation table sector lies outside the file");
    if (auto r = read_at((std::uint64_t{fat_ids[i]} + 1) << sector_shift_, ss, buf.data()); !r) {
      return r;
    }
    for (std::uint32_t k = 0; k < per_sector; ++k) {
      fat_[i * per_sector + k] = load_le32(buf.data() + 4 * k);
    }
  }
  return {};
}

// The directory: 128-byte entries in a FAT chain.
Result<void> CompoundFile::read_directory(std::uint32_t first_dir, std::uint16_t major) {
  const std::uint64_t ss = std::uint64_t{1} << sector_shift_;
  auto dir_chain = chain(fat_, first_dir, kFreeSect, sector_count_);
  if (!dir_chain) return fail("directory: " + dir_chain.error());
  if (dir_chain->empty()) return fail("the compound document has no directory");
  std::string dir(dir_chain->size() * ss, '\0');
  if (auto r = read_sectors(*dir_chain, dir.size(), dir.data()); !r) return r;
  std::size_t count = dir.size() / kEntrySize;
  entries_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries_[i] = directory_entry(dir.data() + i * kEntrySize, major);
  }
  if (entries_[0].type != 5) return fail("the compound document has no root entry");
  return {};
}

CompoundFile::Entry CompoundFile::directory_entry(const char* e, std::uint16_t major) {
  Entry en;
  std::uint16_t name_bytes = load_le16(e + 64);
  std::size_t chars = std::min<std::size_t>(name_bytes / 2, 32);
  for (std::size_t k = 0; k < chars; ++k) {
    char16_t c = static_cast<char16_t>(load_le16(e + 2 * k));
    if (c == 0) break;
    en.name += c;
  }
  en.type = static_cast<std::uint8_t>(e[66]);
  en.left = load_le32(e + 68);
  en.right = load_le32(e + 72);
  en.child = load_le32(e + 76);
  en.start = load_le32(e + 116);
  en.size = load_le32(e + 120);
  // Version 3 files may leave garbage in the high half of the size.
  if (major >= 4) en.size |= std::uint64_t{load_le32(e + 124)} << 32;
  return en;
}

// The mini FAT is only needed for streams below the cutoff; a damaged one
// is reported when such a stream is read.
Result<void> CompoundFile::read_mini_fat(std::uint32_t first_mini_fat) {
  if (first_mini_fat > kMaxRegSect) return {};
  has_mini_fat_ = true;
  auto mf_chain = chain(fat_, first_mini_fat, kFreeSect, sector_count_);
  if (!mf_chain) {
    mini_fat_error_ = "mini FAT: " + mf_chain.error();
    return {};
  }
  std::string buf(mf_chain->size() * (std::uint64_t{1} << sector_shift_), '\0');
  if (auto r = read_sectors(*mf_chain, buf.size(), buf.data()); !r) return r;
  mini_fat_.resize(buf.size() / 4);
  for (std::size_t k = 0; k < mini_fat_.size(); ++k) mini_fat_[k] = load_le32(buf.data() + 4 * k);
  return {};
}

// The sector ids of the chain from `start`, at most `limit` of them; every
// link must name a sector below `max_links` and none may repeat.
Result<std::vector<std::uint32_t>> CompoundFile::chain(const std::vector<std::uint32_t>& table,
                                                       std::uint32_t start, std::uint64_t limit,
                                                       std::uint64_t max_links) const {
  std::vector<std::uint32_t> out;
  std::uint64_t bound = std::min<std::uint64_t>(table.size(), max_links);
  std::vector<bool> seen(bound, false);
  std::uint32_t cur = start;
  while (out.size() < limit && cur != kEndOfChain) {
    if (cur >= bound) return fail("a sector chain points outside the file (damaged or truncated)");
    if (seen[cur]) return fail("a sector chain loops (damaged file)");
    seen[cur] = true;
    out.push_back(cur);
    cur = table[cur];
  }
  return out;
}

Result<void> CompoundFile::read_sectors(const std::vector<std::uint32_t>& sectors,
                                        std::uint64_t size, char* out) const {
  const std::uint64_t ss = std::uint64_t{1} << sector_shift_;
  std::uint64_t done = 0;
  std::size_t i = 0;
  while (done < size && i < sectors.size()) {
    // Consecutive sectors are read in one call.
    std::size_t j = i + 1;
    while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1 && (j - i) * ss < (1u << 24)) ++j;
    std::uint64_t want = std::min<std::uint64_t>((j - i) * ss, size - done);
    std::uint64_t offset = (std::uint64_t{sectors[i]} + 1) << sector_shift_;
    if (offset + want > file_size_) return fail("the file is truncated");
    if (auto r = read_at(offset, static_cast<std::size_t>(want), out + done); !r) return r;
    done += want;
    i = j;
  }
  if (done < size) return fail("a stream is shorter than its directory entry says (damaged file)");
  return {};
}

std::vector<std::uint32_t> CompoundFile::root_children() const {
  std::vector<std::uint32_t> out;
  std::vector<bool> seen(entries_.size(), false);
  // In-order walk of the sibling tree below the root, without recursion.
  std::vector<std::uint32_t> stack;
  std::uint32_t cur = entries_.empty() ? kNoStream : entries_[0].child;
  while (true) {
    while (cur < entries_.size() && !seen[cur]) {
      seen[cur] = true;
      stack.push_back(cur);
      cur = entries_[cur].left;
    }
    if (stack.empty()) break;
    std::uint32_t top = stack.back();
    stack.pop_back();
    out.push_back(top);
    cur = entries_[top].right;
  }
  return out;
}

const CompoundFile::Entry* CompoundFile::find(std::string_view name) const {
  for (std::uint32_t i : root_children()) {
    if (entries_[i].type == 2 && name_matches(entries_[i].name, name)) return &entries_[i];
  }
  return nullptr;
}

std::vector<std::string> CompoundFile::root_stream_names() const {
  std::vector<std::string> out;
  for (std::uint32_t i : root_children()) {
    if (entries_[i].type == 2) out.push_back(narrow_name(entries_[i].name));
  }
  return out;
}

bool CompoundFile::has_stream(std::string_view name) const {
  return find(name) != nullptr;
}

Result<std::string> CompoundFile::read_stream(std::string_view name) const {
  const Entry* e = find(name);
  if (!e) return fail("no stream named " + std::string(name));
  std::string out;
  if (e->size == 0) return out;
  const std::uint64_t ss = std::uint64_t{1} << sector_shift_;
  // A small stream belongs in the mini stream; some writers that make no
  // mini stream at all put it in ordinary sectors instead.
  const Entry& root = entries_[0];
  if (e->size >= kMiniStreamCutoff || (root.size == 0 && !has_mini_fat_)) {
    if (e->size > file_size_) return fail("a stream is larger than the file (damaged file)");
    auto sectors = chain(fat_, e->start, (e->size + ss - 1) / ss, sector_count_);
    if (!sectors) return sectors.failure();
    out.resize(e->size);
    if (auto r = read_sectors(*sectors, e->size, out.data()); !r) return r.failure();
    return out;
  }
  // The mini stream is itself the root entry's FAT chain.
  if (!mini_fat_error_.empty()) return fail(mini_fat_error_);
  const std::uint64_t ms = std::uint64_t{1} << mini_shift_;
  if (root.size > file_size_) return fail("the mini stream is larger than the file (damaged file)");
  auto root_sectors = chain(fat_, root.start, (root.size + ss - 1) / ss, sector_count_);
  if (!root_sectors) return fail("mini stream: " + root_sectors.error());
  std::uint64_t mini_count = std::min<std::uint64_t>(root.size, root_sectors->size() * ss) / ms;
  auto minis = chain(mini_fat_, e->start, (e->size + ms - 1) / ms, mini_count);
  if (!minis) return fail("mini stream: " + minis.error());
  if (minis->size() * ms < e->size) {
    return fail("a stream is shorter than its directory entry says (damaged file)");
  }
  out.resize(e->size);
  std::uint64_t done = 0;
  for (std::uint32_t m : *minis) {
    std::uint64_t pos = std::uint64_t{m} << mini_shift_;
    std::uint64_t sector = (*root_sectors)[pos >> sector_shift_];
    std::uint64_t offset = ((sector + 1) << sector_shift_) + (pos & (ss - 1));
    std::uint64_t want = std::min<std::uint64_t>(ms, e->size - done);
    if (offset + want > file_size_) return fail("the file is truncated");
    if (auto r = read_at(offset, static_cast<std::size_t>(want), out.data() + done); !r) {
      return r.failure();
    }
    done += want;
  }
  return out;
}

}  // namespace tavok
