#include "formats/zip_archive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/os_error.h"
#include "base/utf8.h"
#include "formats/isal_api.h"
#include "formats/read_ahead.h"

namespace tavok {

Result<std::size_t> TextByteSource::read(char* dst, std::size_t n) {
  std::size_t k = std::min(n, text_.size());
  std::memcpy(dst, text_.data(), k);
  text_.remove_prefix(k);
  return k;
}

namespace {

// What the job's archives may still inflate to: one budget for the whole
// run, so that opening an archive afresh (or many archives) does not renew
// it. The member streams of a read-ahead thread spend it too.
std::atomic<std::uint64_t> inflation_left{kZipInflationBudget};
std::atomic<bool> read_ahead_on{true};

// The most that deflate can expand: a run of 258 bytes costs at least two
// bits, so about 1032 bytes out for each byte in.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

constexpr std::size_t kCacheSize = 64 * 1024;
constexpr std::size_t kInflateInput = 64 * 1024;

// A member name fit for a one-line message: control characters and bytes
// that are not UTF-8 become '?'.
std::string printable_name(std::string_view name) {
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    std::size_t bad = utf8_first_invalid(name.substr(i));
    std::string_view good = name.substr(i, bad == kUtf8Valid ? std::string_view::npos : bad);
    for (char c : good) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (bad == kUtf8Valid) break;
    out += '?';
    i += bad + 1;
  }
  return out;
}

std::string member_label(const ZipEntry& e) {
  return "ZIP member " + printable_name(e.name);
}

std::uint64_t load_le(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The ZIP64 extended-information record of a central-directory entry holds
// the real sizes of a member whose 32-bit fields are all ones. This minizip
// does not read it itself, so it is applied here: a member declaring more
// than 4 GiB is then seen, and refused, for what it declares.
void apply_zip64_extra(const unsigned char* p, std::size_t n, ZipEntry& e) {
  constexpr std::uint64_t kAllOnes = 0xFFFFFFFFu;
  std::size_t at = 0;
  while (at + 4 <= n) {
    auto id = static_cast<unsigned>(load_le(p + at, 2));
    auto size = static_cast<std::size_t>(load_le(p + at + 2, 2));
    const unsigned char* d = p + at + 4;
    std::size_t avail = std::min(size, n - at - 4);
    if (id == 1) {
      std::size_t k = 0;
      if (e.uncompressed_size == kAllOnes && k + 8 <= avail) {
        e.uncompressed_size = load_le(d + k, 8);
        k += 8;
      }
      if (e.compressed_size == kAllOnes && k + 8 <= avail) e.compressed_size = load_le(d + k, 8);
      return;
    }
    at += 4 + size;
  }
}

bool read_ahead_enabled() {
  return read_ahead_on.load(std::memory_order_relaxed);
}

// Takes `n` bytes from the budget; false when it does not hold them.
bool spend_inflation_budget(std::uint64_t n) {
  std::uint64_t left = inflation_left.load(std::memory_order_relaxed);
  do {
    if (left < n) {
      inflation_left.store(0, std::memory_order_relaxed);
      return false;
    }
  } while (!inflation_left.compare_exchange_weak(left, left - n, std::memory_order_relaxed));
  return true;
}

}  // namespace

void set_zip_inflation_budget(std::uint64_t bytes) {
  inflation_left.store(bytes, std::memory_order_relaxed);
}

void use_read_ahead(bool enabled) {
  read_ahead_on.store(enabled, std::memory_order_relaxed);
}

// The archive file, shared by the directory reader (minizip, through the
// callbacks below) and the member readers (pread at their own offsets).
struct ZipArchive::File {
  int fd = -1;
  std::uint64_t size = 0;
  int error = 0;  // first errno seen by the minizip callbacks
  // minizip reads its directory in many small pieces; they are served from
  // one cached block of the file.
  std::uint64_t pos = 0;
  std::uint64_t cache_off = 0;
  std::size_t cache_len = 0;
  std::unique_ptr<char[]> cache{new char[kCacheSize]};

  ~File() {
    if (fd >= 0) ::close(fd);
  }

  // pread until `n` bytes or the end of the file; -1 on error (errno kept).
  long long pread_full(std::uint64_t off, char* dst, std::size_t n) const {
    std::size_t done = 0;
    while (done < n) {
      ssize_t got = ::pread(fd, dst + done, n - done, static_cast<off_t>(off + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
  }

  std::size_t cached_read(char* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      if (pos >= cache_off && pos < cache_off + cache_len) {
        std::size_t at = static_cast<std::size_t>(pos - cache_off);
        std::size_t k = std::min(n - done, cache_len - at);
        std::memcpy(dst + done, cache.get() + at, k);
        done += k;
        pos += k;
        continue;
      }
      if (pos >= size) break;
      long long got = pread_full(pos, cache.get(), kCacheSize);
      if (got < 0) {
        if (!error) error = errno;
        break;
      }
      if (got == 0) break;
      cache_off = pos;
      cache_len = static_cast<std::size_t>(got);
    }
    return done;
  }
};

namespace {

extern "C" {
voidpf zip_cb_open(voidpf, const void* filename, int) {
  return const_cast<void*>(filename);
}
uLong zip_cb_read(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<ZipArchive::File*>(stream);
  return static_cast<uLong>(f->cached_read(static_cast<char*>(buf), size));
}
uLong zip_cb_write(voidpf, voidpf, const void*, uLong) {
  return 0;
}
ZPOS64_T zip_cb_tell(voidpf, voidpf stream) {
  return static_cast<ZipArchive::File*>(stream)->pos;
}
long zip_cb_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<ZipArchive::File*>(stream);
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = f->pos;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = f->size;
      break;
    default:
      return -1;
  }
  // minizip moves backwards with a relative seek by a wrapped-around
  // unsigned offset; modular addition gives the intended position.
  f->pos = base + offset;
  return 0;
}
int zip_cb_close(voidpf, voidpf) {
  return 0;
}
int zip_cb_error(voidpf, voidpf stream) {
  return static_cast<ZipArchive::File*>(stream)->error;
}
}

}  // namespace

ZipArchive::~ZipArchive() {
  if (unz_) unzClose(static_cast<unzFile>(unz_));
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::open(std::string_view path) {
  if (path_has_nul(path)) return io_failure(kNulInPathText);
  std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_failure(errno);
  return open_fd(fd);
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::open_fd(int fd) {
  auto file = std::make_unique<File>();
  file->fd = fd;
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return io_failure(errno);
  if (S_ISDIR(st.st_mode)) return io_failure(EISDIR);
  file->size = static_cast<std::uint64_t>(st.st_size);

  std::unique_ptr<ZipArchive> archive(new ZipArchive());
  archive->file_ = std::move(file);
  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = zip_cb_open;
  funcs.zread_file = zip_cb_read;
  funcs.zwrite_file = zip_cb_write;
  funcs.ztell64_file = zip_cb_tell;
  funcs.zseek64_file = zip_cb_seek;
  funcs.zclose_file = zip_cb_close;
  funcs.zerror_file = zip_cb_error;
  funcs.opaque = nullptr;
  unzFile unz = unzOpen2_64(archive->file_.get(), &funcs);
  if (!unz) {
    if (archive->file_->error) return io_failure(archive->file_->error);
    return fail("not a ZIP archive (no central directory found)");
  }
  archive->unz_ = unz;

  std::vector<char> name(65536 + 1);
  std::vector<unsigned char> extra(65536);
  int rc = unzGoToFirstFile(unz);
  std::uint64_t index = 0;
  while (rc == UNZ_OK) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(unz, &info, name.data(), static_cast<uLong>(name.size()),
                                extra.data(), static_cast<uLong>(extra.size()), nullptr,
                                0) != UNZ_OK) {
      rc = UNZ_BADZIPFILE;
      break;
    }
    unz64_file_pos fpos;
    if (unzGetFilePos64(unz, &fpos) != UNZ_OK) {
      rc = UNZ_BADZIPFILE;
      break;
    }
    ZipEntry e;
    e.name.assign(name.data(), std::min<std::size_t>(info.size_filename, name.size() - 1));
    e.compressed_size = info.compressed_size;
    e.uncompressed_size = info.uncompressed_size;
    apply_zip64_extra(extra.data(), std::min<std::size_t>(info.size_file_extra, extra.size()), e);
    e.crc32 = static_cast<std::uint32_t>(info.crc);
    e.method = static_cast<int>(info.compression_method);
    e.encrypted = (info.flag & 1) != 0;
    e.directory_pos = fpos.pos_in_zip_directory;
    e.index = fpos.num_of_file;
    archive->entries_.push_back(std::move(e));
    ++index;
    rc = unzGoToNextFile(unz);
  }
  // An archive that counts 0xFFFF entries in its (16-bit) end record may
  // hold more; minizip then reads on until an entry fails to parse, which
  // marks the end of the directory rather than damage.
  if (rc == UNZ_BADZIPFILE && index >= 0xFFFF) rc = UNZ_END_OF_LIST_OF_FILE;
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    if (archive->file_->error) return io_failure(archive->file_->error);
    return fail("damaged ZIP archive: central directory entry " + std::to_string(index + 1) +
                " cannot be read");
  }
  return archive;
}

const ZipEntry* ZipArchive::find(std::string_view name) const {
  for (const ZipEntry& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

const ZipEntry* ZipArchive::find_loose(std::string_view name) const {
  if (const ZipEntry* e = find(name)) return e;
  auto fold = [](char c) {
    if (c == '\\') return '/';
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
    return c;
  };
  for (const ZipEntry& e : entries_) {
    if (e.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = fold(e.name[i]) == fold(name[i]);
    if (same) return &e;
  }
  return nullptr;
}

Result<void> ZipArchive::read_at(std::uint64_t offset, char* dst, std::size_t n) const {
  auto got = read_some_at(offset, dst, n);
  if (!got) return got.failure();
  if (*got != n) return fail("unexpected end of the ZIP archive");
  return {};
}

Result<std::size_t> ZipArchive::read_some_at(std::uint64_t offset, char* dst, std::size_t n) const {
  long long got = file_->pread_full(offset, dst, n);
  if (got < 0) return io_failure(errno);
  return static_cast<std::size_t>(got);
}

Result<std::unique_ptr<ZipMemberReader>> ZipArchive::open_member(const ZipEntry& entry,
                                                                 bool check_crc) const {
  const std::string label = member_label(entry);
  if (entry.encrypted) return fail(label + " is encrypted");
  if (entry.method != 0 && entry.method != Z_DEFLATED) {
    return fail(label + " uses compression method " + std::to_string(entry.method) +
                ", which cannot be read");
  }
  if (entry.uncompressed_size > kZipMaxMemberSize) {
    return fail(label + " declares " + std::to_string(entry.uncompressed_size) +
                " bytes uncompressed, more than the 4 GiB allowed");
  }
  if (entry.method == 0 && entry.compressed_size != entry.uncompressed_size) {
    return fail(label + " is stored with inconsistent sizes");
  }
  // minizip checks the local header against the directory and tells where
  // the member's data begins; the data itself is read here.
  unzFile unz = static_cast<unzFile>(unz_);
  unz64_file_pos fpos{entry.directory_pos, entry.index};
  if (unzGoToFilePos64(unz, &fpos) != UNZ_OK) return fail(label + " cannot be located");
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(unz, &method, &level, 1) != UNZ_OK) {
    if (file_->error) return io_failure(file_->error);
    return fail(label + " has a damaged local header");
  }
  std::uint64_t data_offset = unzGetCurrentFileZStreamPos64(unz);
  unzCloseCurrentFile(unz);
  if (data_offset > file_->size || entry.compressed_size > file_->size - data_offset) {
    return fail(label + " extends past the end of the archive (truncated file?)");
  }
  return std::unique_ptr<ZipMemberReader>(
      new ZipMemberReader(*this, entry, data_offset, check_crc));
}

Result<std::string> ZipArchive::read_member(const ZipEntry& entry, std::uint64_t max_size) const {
  if (entry.uncompressed_size > max_size) {
    return fail(member_label(entry) + " is too large (" + std::to_string(entry.uncompressed_size) +
                " bytes, at most " + std::to_string(max_size) + " are read)");
  }
  auto reader = open_member(entry);
  if (!reader) return reader.failure();
  std::string out;
  // Sized as declared, but never beyond what deflate can make of the
  // compressed size: a bomb's declared size must not be allocated up front.
  std::uint64_t plausible =
      entry.method == 0
          ? entry.uncompressed_size
          : std::max<std::uint64_t>(1u << 20, kDeflateMaxRatio * entry.compressed_size);
  out.resize(static_cast<std::size_t>(std::min(entry.uncompressed_size, plausible)));
  std::size_t filled = 0;
  for (;;) {
    // One spare byte lets the reader notice data past the declared size.
    if (filled == out.size() && out.size() < entry.uncompressed_size) {
      out.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(entry.uncompressed_size, 2 * out.size() + 4096)));
    }
    char spare;
    char* dst = filled < out.size() ? out.data() + filled : &spare;
    std::size_t room = filled < out.size() ? out.size() - filled : 1;
    auto got = (*reader)->read(dst, room);
    if (!got) return got.failure();
    if (*got == 0) break;
    filled += *got;
  }
  out.resize(filled);
  return out;
}

Result<std::string> ZipArchive::read_member(std::string_view name, std::uint64_t max_size) const {
  const ZipEntry* e = find(name);
  if (!e) return fail("ZIP member " + printable_name(name) + " not found");
  return read_member(*e, max_size);
}

// One member's compressed data inflated with ISA-L when it is loaded, else
// with zlib, checked against the central directory as it goes.
class ZipMemberStream final : public ByteSource {
 public:
  ZipMemberStream(const ZipArchive& archive, const ZipEntry& entry, std::uint64_t data_offset,
                  bool check_crc);
  ~ZipMemberStream() override;
  Result<std::size_t> read(char* dst, std::size_t n) override;

 private:
  // One call of the inflater into `dst`; false with `failed_` set on error.
  bool inflate_some(char* dst, std::size_t room, std::size_t& made);
  Result<std::size_t> stop(std::string message) {
    failed_ = std::move(message);
    return fail(failed_);
  }
  std::uint32_t crc_of(std::uint32_t crc, const char* p, std::size_t n) const {
    if (isal_) return isal_->crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(p), n);
    return static_cast<std::uint32_t>(
        crc32_z(crc, reinterpret_cast<const unsigned char*>(p), static_cast<z_size_t>(n)));
  }

  const ZipArchive& archive_;
  const ZipEntry& entry_;
  std::uint64_t next_in_ = 0;   // file offset of the next compressed byte
  std::uint64_t rest_in_ = 0;   // compressed bytes not yet read from the file
  std::uint64_t produced_ = 0;  // uncompressed bytes handed out
  std::uint32_t crc_ = 0;
  bool check_crc_ = true;
  bool finished_ = false;
  std::string failed_;  // once set, every read repeats it
  const IsalApi* isal_ = nullptr;
  std::unique_ptr<inflate_state> isal_state_;
  bool z_ready_ = false;  // z_ is initialised
  z_stream z_{};
  std::unique_ptr<unsigned char[]> in_;
  unsigned char* in_next_ = nullptr;
  std::size_t in_avail_ = 0;
};

ZipMemberStream::ZipMemberStream(const ZipArchive& archive, const ZipEntry& entry,
                                 std::uint64_t data_offset, bool check_crc)
    : archive_(archive),
      entry_(entry),
      next_in_(data_offset),
      rest_in_(entry.compressed_size),
      check_crc_(check_crc) {
  if (entry.method != Z_DEFLATED) return;
  in_.reset(new unsigned char[kInflateInput]);
  isal_ = isal_api();
  if (isal_) {
    isal_state_ = std::make_unique<inflate_state>();
    isal_->isal_inflate_init(isal_state_.get());
    isal_state_->crc_flag = ISAL_DEFLATE;
  } else if (inflateInit2(&z_, -MAX_WBITS) == Z_OK) {
    z_ready_ = true;
  } else {
    failed_ = member_label(entry) + ": the inflater could not be set up";
  }
}

ZipMemberStream::~ZipMemberStream() {
  if (z_ready_) inflateEnd(&z_);
}

bool ZipMemberStream::inflate_some(char* dst, std::size_t room, std::size_t& made) {
  const std::size_t in_before = in_avail_;
  if (isal_) {
    inflate_state& st = *isal_state_;
    st.next_in = in_next_;
    st.avail_in = static_cast<std::uint32_t>(in_avail_);
    st.next_out = reinterpret_cast<std::uint8_t*>(dst);
    st.avail_out = static_cast<std::uint32_t>(room);
    int rc = isal_->isal_inflate(&st);
    made = room - st.avail_out;
    in_next_ = st.next_in;
    in_avail_ = st.avail_in;
    if (rc < 0) {
      failed_ = member_label(entry_) + " holds corrupt compressed data";
      return false;
    }
    finished_ = st.block_state == ISAL_BLOCK_FINISH;
  } else {
    z_.next_in = in_next_;
    z_.avail_in = static_cast<uInt>(in_avail_);
    z_.next_out = reinterpret_cast<unsigned char*>(dst);
    z_.avail_out = static_cast<uInt>(room);
    int rc = inflate(&z_, Z_NO_FLUSH);
    made = room - z_.avail_out;
    in_next_ = z_.next_in;
    in_avail_ = z_.avail_in;
    // zlib's own description of the damage is left out: the message must
    // not depend on which inflater was loaded.
    if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) {
      failed_ = member_label(entry_) + " holds corrupt compressed data";
      return false;
    }
    finished_ = rc == Z_STREAM_END;
  }
  if (made == 0 && !finished_ && in_avail_ == in_before) {
    // No progress: either the input has run out, or the inflater cannot
    // use what it has (which a sound stream never causes).
    failed_ = member_label(entry_) + (in_avail_ == 0 && rest_in_ == 0
                                          ? " ends before its compressed data is complete"
                                          : " holds corrupt compressed data");
    return false;
  }
  return true;
}

Result<std::size_t> ZipMemberStream::read(char* dst, std::size_t n) {
  if (!failed_.empty()) return fail(failed_);
  if (finished_ || n == 0) return std::size_t{0};
  std::size_t out = 0;

  if (entry_.method == 0) {
    std::uint64_t rest = entry_.uncompressed_size - produced_;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, rest));
    if (want > 0) {
      auto got = archive_.read_some_at(next_in_, dst, want);
      if (!got) return stop(got.error());
      if (*got != want) return stop(member_label(entry_) + " is truncated");
      next_in_ += want;
      out = want;
    }
  } else {
    const std::uint64_t declared = entry_.uncompressed_size;
    while (out == 0 && !finished_) {
      if (in_avail_ == 0 && rest_in_ > 0) {
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kInflateInput, rest_in_));
        auto got = archive_.read_some_at(next_in_, reinterpret_cast<char*>(in_.get()), want);
        if (!got) return stop(got.error());
        if (*got != want) return stop(member_label(entry_) + " is truncated");
        next_in_ += want;
        rest_in_ -= want;
        in_next_ = in_.get();
        in_avail_ = want;
      }
      // Room for at most one byte past the declared size: producing it
      // proves the member inflates beyond what the directory says.
      std::uint64_t room = std::min<std::uint64_t>(n, declared - produced_ + 1);
      room = std::min<std::uint64_t>(room, 1u << 30);
      std::size_t made = 0;
      if (!inflate_some(dst, static_cast<std::size_t>(room), made)) return fail(failed_);
      if (produced_ + made > declared) {
        return stop(member_label(entry_) + " inflates past its declared size of " +
                    std::to_string(declared) + " bytes");
      }
      out = made;
    }
  }
  if (out > 0) {
    if (!spend_inflation_budget(out)) {
      return stop(member_label(entry_) + ": the archives read by this job inflate to more than " +
                  std::to_string(kZipInflationBudget) + " bytes in all (a zip bomb?)");
    }
    if (check_crc_) crc_ = crc_of(crc_, dst, out);
    produced_ += out;
  }
  if (entry_.method == 0 && produced_ == entry_.uncompressed_size) finished_ = true;
  if (finished_) {
    if (produced_ != entry_.uncompressed_size) {
      return stop(member_label(entry_) + " inflates to " + std::to_string(produced_) +
                  " bytes, not the " + std::to_string(entry_.uncompressed_size) + " declared");
    }
    if (check_crc_ && crc_ != entry_.crc32)
      return stop(member_label(entry_) + " fails its CRC check");
  }
  return out;
}

// Members this small are inflated inline: a thread would cost more than
// the overlap saves.
constexpr std::uint64_t kReadAheadFrom = 1u << 20;

struct ZipMemberReader::State {
  std::unique_ptr<ZipMemberStream> stream;
  std::unique_ptr<ReadAhead> ahead;  // declared last: stopped before the stream goes
};

ZipMemberReader::ZipMemberReader(const ZipArchive& archive, const ZipEntry& entry,
                                 std::uint64_t data_offset, bool check_crc)
    : archive_(archive), entry_(entry), state_(std::make_unique<State>()) {
  state_->stream = std::make_unique<ZipMemberStream>(archive_, entry_, data_offset, check_crc);
  if (entry.method == Z_DEFLATED && entry.uncompressed_size >= kReadAheadFrom &&
      read_ahead_enabled() && read_ahead_pays()) {
    try {
      state_->ahead = std::make_unique<ReadAhead>(*state_->stream);
    } catch (const std::system_error&) {
      // No thread to be had (a process limit): the member is read inline.
    }
  }
}

ZipMemberReader::~ZipMemberReader() = default;

Result<std::size_t> ZipMemberReader::read(char* dst, std::size_t n) {
  if (state_->ahead) return state_->ahead->read(dst, n);
  return state_->stream->read(dst, n);
}

}  // namespace tavok
