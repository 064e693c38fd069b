#include "sheet_write/exact_numbers.h"

#include <minizip/zip.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "base/os_error.h"
#include "formats/cell_ref.h"
#include "formats/zip_archive.h"

namespace tavok {

namespace {

// Whether the library's 16 significant digits read back as `d`. Whole
// numbers below 2^53 always do; the rest is checked by rounding to 16
// digits the way printf's %.16G does and reading the digits back.
bool survives_library_text(double d) {
  if (!std::isfinite(d)) return true;
  if (d > -9007199254740992.0 && d < 9007199254740992.0 &&
      d == static_cast<double>(static_cast<std::int64_t>(d))) {
    return true;
  }
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 15);
  double back = 0;
  std::from_chars(buf, r.ptr, back);
  return back == d;
}

std::string exact_number_text(double d) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// Appends `xml` (a run of a worksheet part that ends where a cell begins,
// or at the part's end) to `out`, with its plain number cells
// (<c r="REF"><v>...</v>, no type, style or formula) given the exact values
// of `sheet`. Every cell that starts in the run also ends in it.
void patch_worksheet(std::string_view xml, CellRows::Finder& cells, std::string& out) {
  static constexpr std::string_view kOpen = "<c r=\"";
  static constexpr std::string_view kValue = "\"><v>";
  std::size_t copied = 0;
  std::size_t pos = 0;
  for (;;) {
    std::size_t start = xml.find(kOpen, pos);
    if (start == std::string_view::npos) break;
    std::size_t ref_begin = start + kOpen.size();
    std::size_t ref_end = xml.find('"', ref_begin);
    if (ref_end == std::string_view::npos) break;
    pos = ref_end;
    if (xml.substr(ref_end, kValue.size()) != kValue) continue;
    std::size_t value_begin = ref_end + kValue.size();
    std::size_t value_end = xml.find('<', value_begin);
    if (value_end == std::string_view::npos) break;
    pos = value_end;
    std::uint32_t row = 0, col = 0;
    if (!parse_cell_ref(xml.substr(ref_begin, ref_end - ref_begin), row, col)) continue;
    std::optional<GridCell> cell = cells.at(row, col);
    if (!cell || !cell->is_number()) continue;
    const double d = cell->to_double();
    if (survives_library_text(d)) continue;
    out.append(xml.substr(copied, value_begin - copied));
    out += exact_number_text(d);
    copied = value_end;
  }
  out.append(xml.substr(copied));
}

// Patches a worksheet part as it streams past, holding back only the text
// from the last cell start on, which the next piece completes.
class WorksheetPatcher {
 public:
  explicit WorksheetPatcher(const Sheet& sheet) : cells_(sheet.rows) {}

  // The patched text for `piece`, as far as it can be given yet.
  std::string_view feed(std::string_view piece) {
    pending_.append(piece);
    std::size_t cut = pending_.rfind("<c ");
    if (cut == std::string::npos) cut = pending_.size() > 2 ? pending_.size() - 2 : 0;
    return emit(cut);
  }
  std::string_view finish() { return emit(pending_.size()); }

 private:
  std::string_view emit(std::size_t cut) {
    out_.clear();
    patch_worksheet(std::string_view(pending_).substr(0, cut), cells_, out_);
    pending_.erase(0, cut);
    return out_;
  }

  CellRows::Finder cells_;
  std::string pending_;
  std::string out_;
};

// The sheet that a part such as "xl/worksheets/sheet3.xml" holds, counted
// from 0, or -1.
long worksheet_index(std::string_view name) {
  static constexpr std::string_view kPrefix = "xl/worksheets/sheet";
  static constexpr std::string_view kSuffix = ".xml";
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return -1;
  }
  std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  long n = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || n < 1) return -1;
  return n - 1;
}

std::string zip_failure(const char* what) {
  if (errno != 0) return os_error_text(errno);
  return std::string("the workbook package could not be written (") + what + ")";
}

}  // namespace

bool needs_exact_numbers(const Book& book) {
  for (const Sheet& sheet : book.sheets) {
    for (CellRows::Row row : sheet.rows) {
      for (const GridCell& cell : row) {
        if (cell.is_number() && !survives_library_text(cell.to_double())) return true;
      }
    }
  }
  return false;
}

namespace {

// Copies every member of `archive` into `zip`, the worksheets patched.
bool copy_members(const Book& book, const ZipArchive& archive, zipFile zip, std::string& error) {
  constexpr std::size_t kPiece = 1 << 20;
  std::unique_ptr<char[]> buf(new char[kPiece]);
  for (const ZipEntry& entry : archive.entries()) {
    auto member = archive.open_member(entry);
    if (!member) {
      error = member.error();
      return false;
    }
    long sheet = worksheet_index(entry.name);
    std::optional<WorksheetPatcher> patcher;
    if (sheet >= 0 && static_cast<std::size_t>(sheet) < book.sheets.size()) {
      patcher.emplace(book.sheets[static_cast<std::size_t>(sheet)]);
    }
    zip_fileinfo info{};
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    // The fastest level: the package is written a second time here, and
    // the time matters more than a few per cent of its size.
    if (zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_BEST_SPEED,
                              entry.uncompressed_size >= 0xF0000000u) != ZIP_OK) {
      error = zip_failure("write");
      return false;
    }
    auto put = [&](std::string_view data) {
      return data.empty() ||
             zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
    };
    for (;;) {
      auto n = (*member)->read(buf.get(), kPiece);
      if (!n) {
        error = n.error();
        return false;
      }
      std::string_view piece(buf.get(), *n);
      bool last = *n == 0;
      bool ok = patcher ? put(last ? patcher->finish() : patcher->feed(piece)) : put(piece);
      if (!ok) {
        error = zip_failure("write");
        return false;
      }
      if (last) break;
    }
    if (zipCloseFileInZip(zip) != ZIP_OK) {
      error = zip_failure("write");
      return false;
    }
  }
  return true;
}

}  // namespace

Result<void> rewrite_exact_numbers(const Book& book, const std::string& from,
                                   const std::string& to) {
  // Members stream from one file into the other; a package rewritten in
  // place goes through a second file beside it.
  const std::string dest = from == to ? to + ".exact" : to;
  auto archive = ZipArchive::open(from);
  if (!archive) return fail(archive.error());
  errno = 0;
  zipFile zip = zipOpen64(dest.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return fail(zip_failure("open"));
  std::string error;
  bool ok = copy_members(book, **archive, zip, error);
  int saved = errno;
  if (zipClose(zip, nullptr) != ZIP_OK && ok) {
    ok = false;
    error = zip_failure("write");
  }
  if (ok && dest != to && std::rename(dest.c_str(), to.c_str()) != 0) {
    ok = false;
    error = os_error_text(errno);
  }
  if (!ok) {
    if (dest != to) std::remove(dest.c_str());
    if (saved != 0) errno = saved;
    return fail(error);
  }
  return {};
}

}  // namespace tavok
