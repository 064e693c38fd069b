// The legacy binary workbook reader (.xls, .xla): BIFF8 (Excel 97 and
// later) and BIFF5 (Excel 5/95) record streams inside a compound file.
//
// The Workbook stream is read once into memory; the globals substream gives
// the sheet list, the shared strings, the formats and the date system, and
// each sheet substream is walked record by record when it is asked for.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "formats/biff_values.h"
#include "formats/cfb.h"
#include "formats/number_format.h"
#include "formats/office_encryption.h"
#include "formats/readers.h"
#include "formats/shared_strings.h"
#include "formats/xls_codepage.h"
#include "formats/xls_decrypt.h"

namespace tavok {

namespace {

// Record types.
constexpr std::uint16_t kFormula = 0x0006;
// The Excel 4 FORMULA record, which some writers still put in later
// workbooks: its cached result sits where the current record has it.
constexpr std::uint16_t kFormulaExcel4 = 0x0406;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kWsBool = 0x0081;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kTable = 0x0236;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kShrFmla = 0x04BC;
constexpr std::uint16_t kBof = 0x0809;
// Beginning-of-file records of Excel 2, 3 and 4.
constexpr std::uint16_t kBofOld[] = {0x0009, 0x0209, 0x0409};

// Substream types in BOF.
constexpr std::uint16_t kBofGlobals = 0x0005;
constexpr std::uint16_t kBofWorksheet = 0x0010;
constexpr std::uint16_t kBofChart = 0x0020;
constexpr std::uint16_t kBofMacro = 0x0040;

struct Record {
  std::uint16_t type = 0;
  const char* data = nullptr;
  std::uint16_t size = 0;
  std::size_t offset = 0;  // of the record header in the stream
};

// Walks the records of the Workbook stream from a given offset.
class RecordCursor {
 public:
  RecordCursor(std::string_view stream, std::size_t pos) : s_(stream), pos_(pos) {}

  // False at the end of the stream; `damaged()` tells a record cut short
  // from a clean end.
  bool next(Record& r) {
    if (pos_ >= s_.size()) return false;
    if (s_.size() - pos_ < 4) {
      damaged_ = true;
      return false;
    }
    r.offset = pos_;
    r.type = load_le16(s_.data() + pos_);
    r.size = load_le16(s_.data() + pos_ + 2);
    if (s_.size() - pos_ - 4 < r.size) {
      damaged_ = true;
      return false;
    }
    r.data = s_.data() + pos_ + 4;
    pos_ += 4 + std::size_t{r.size};
    return true;
  }
  // The type of the next record, if a whole header is there.
  std::optional<std::uint16_t> peek_type() const {
    if (pos_ > s_.size() || s_.size() - pos_ < 4) return std::nullopt;
    return load_le16(s_.data() + pos_);
  }
  bool damaged() const { return damaged_; }
  std::size_t pos() const { return pos_; }

 private:
  std::string_view s_;
  std::size_t pos_;
  bool damaged_ = false;
};

// A record's data followed by that of its CONTINUE records, read as one
// sequence. Texts cut at a record boundary restate their flag byte at the
// start of the continuing record.
class Pieces {
 public:
  void clear() {
    segs_.clear();
    idx_ = 0;
    pos_ = 0;
  }
  void add(const char* data, std::size_t size) { segs_.push_back({data, size}); }
  void start_at(std::size_t offset) {
    idx_ = 0;
    pos_ = offset;
  }

  bool read(char* out, std::size_t n) {
    while (n > 0) {
      if (!settle()) return false;
      std::size_t take = std::min(n, segs_[idx_].size() - pos_);
      std::memcpy(out, segs_[idx_].data() + pos_, take);
      out += take;
      n -= take;
      pos_ += take;
    }
    return true;
  }
  bool skip(std::size_t n) {
    while (n > 0) {
      if (!settle()) return false;
      std::size_t take = std::min(n, segs_[idx_].size() - pos_);
      n -= take;
      pos_ += take;
    }
    return true;
  }
  bool u8(std::uint8_t& v) {
    char c;
    if (!read(&c, 1)) return false;
    v = static_cast<std::uint8_t>(c);
    return true;
  }
  bool u16(std::uint16_t& v) {
    char b[2];
    if (!read(b, 2)) return false;
    v = load_le16(b);
    return true;
  }
  bool u32(std::uint32_t& v) {
    char b[4];
    if (!read(b, 4)) return false;
    v = load_le32(b);
    return true;
  }

  // `count` characters, one or two bytes each as `high` says; when the
  // characters run on into the next record, its first byte gives the width
  // of the rest.
  bool chars(std::string& out, std::size_t count, bool high) {
    while (count > 0) {
      if (idx_ >= segs_.size()) return false;
      if (pos_ >= segs_[idx_].size()) {
        ++idx_;
        pos_ = 0;
        if (idx_ >= segs_.size()) return false;
        if (segs_[idx_].empty()) continue;
        high = (segs_[idx_][0] & 1) != 0;
        pos_ = 1;
        continue;
      }
      std::size_t width = high ? 2 : 1;
      std::size_t avail = (segs_[idx_].size() - pos_) / width;
      if (avail == 0) {
        // A character split over a boundary cannot be read; skip its stray byte.
        pos_ = segs_[idx_].size();
        continue;
      }
      std::size_t take = std::min(count, avail);
      const char* p = segs_[idx_].data() + pos_;
      if (high) {
        append_utf16le(out, p, take);
      } else {
        append_latin1(out, p, take);
      }
      pos_ += take * width;
      count -= take;
    }
    return true;
  }

  bool at_end() { return !settle(); }

 private:
  // Moves past exhausted segments; false when nothing is left.
  bool settle() {
    while (idx_ < segs_.size() && pos_ >= segs_[idx_].size()) {
      pos_ -= segs_[idx_].size();
      ++idx_;
    }
    return idx_ < segs_.size();
  }

  std::vector<std::string_view> segs_;
  std::size_t idx_ = 0;
  std::size_t pos_ = 0;
};

struct SheetEntry {
  std::string name;
  std::uint32_t offset = 0;  // of the sheet's BOF record
  SheetKind kind = SheetKind::Unknown;
};

// The sheet type byte of a BOUNDSHEET record. A dialog sheet is stored as a
// worksheet; its WSBOOL record tells it apart.
SheetKind sheet_kind_of_type(std::uint8_t type) {
  switch (type) {
    case 0:
      return SheetKind::Worksheet;
    case 1:
      return SheetKind::Macro;
    case 2:
      return SheetKind::Chart;
    case 6:
      return SheetKind::Module;
    default:
      return SheetKind::Unknown;
  }
}

class XlsReader final : public WorkbookReader {
 public:
  const std::vector<std::string>& sheet_names() const override { return names_; }
  Result<void> read_sheet(std::size_t index, CellSink& sink) override;
  std::string sheet_source(std::size_t index) const override;

  Result<void> load(std::string stream, bool book_stream);

 private:
  Result<void> read_globals();
  void read_sst(RecordCursor& cur, const Record& first);
  // A text in a single record at `p`: 16-bit (or 8-bit) length, then for
  // BIFF8 a flag byte and the characters.
  bool record_text(const char* p, std::size_t size, bool short_length, std::string& out);
  // A BIFF8 text through `pieces`, with optional rich-text runs and
  // phonetic data (skipped).
  bool biff8_text(Pieces& pieces, bool short_length, std::string& out);
  void decode8(std::string& out, std::string_view bytes) { decoder_->append(out, bytes); }
  CellValue number_cell(double v, std::uint16_t xf) const {
    return tavok::number_cell(v, styles_.style_class(xf), date1904_);
  }
  CellValue rk_cell(std::uint32_t rk, std::uint16_t xf) const {
    return tavok::rk_cell(rk, styles_.style_class(xf), date1904_);
  }
  std::size_t find_substream(std::size_t index);

  // The state of one sheet's walk.
  struct SheetWalk {
    SheetWalk(RecordCursor c, CellSink& s) : cur(c), sink(s) {}
    RecordCursor cur;
    CellSink& sink;
    std::string text;
    Pieces pieces;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pending_string;  // row, column
  };
  Result<std::optional<std::size_t>> sheet_start(std::size_t index);
  bool sheet_record(SheetWalk& w, const Record& r);
  bool formula_record(SheetWalk& w, const Record& r);
  bool cell_text(SheetWalk& w, const Record& rec, std::size_t at);

  std::string stream_;
  bool biff8_ = true;
  bool date1904_ = false;
  std::unique_ptr<CodepageDecoder> decoder_;
  std::vector<SheetEntry> sheets_;
  std::vector<std::string> names_;
  // The stream is held whole already: no bound on the count beyond its size.
  SharedStrings sst_{SIZE_MAX};
  StyleFormats styles_;
  std::size_t globals_end_ = 0;
  std::optional<std::vector<std::size_t>> substreams_;
};

Result<void> XlsReader::load(std::string stream, bool book_stream) {
  stream_ = std::move(stream);
  RecordCursor cur(stream_, 0);
  Record bof;
  if (!cur.next(bof)) return fail("the workbook stream is empty or truncated");
  for (std::uint16_t old : kBofOld) {
    if (bof.type == old) return fail("workbooks of Excel 4 and older are not supported");
  }
  if (bof.type != kBof || bof.size < 4) {
    return fail("the workbook stream does not begin with a BOF record");
  }
  std::uint16_t version = load_le16(bof.data);
  std::uint16_t kind = load_le16(bof.data + 2);
  if (version == 0x0600) {
    biff8_ = true;
  } else if (version == 0x0500 || version == 0x0400) {
    biff8_ = false;
  } else {
    biff8_ = !book_stream && bof.size >= 16;
  }
  if (kind != kBofGlobals) {
    return fail("the workbook stream does not begin with the workbook globals");
  }
  return read_globals();
}

Result<void> XlsReader::read_globals() {
  // First the records that decide how the rest reads: encryption, code page.
  std::uint16_t codepage = 1252;
  {
    RecordCursor cur(stream_, 0);
    Record r;
    cur.next(r);
    bool decrypted = false;
    while (cur.next(r)) {
      if (r.type == kEof) break;
      if (r.type == kFilePass && !decrypted) {
        // Only Excel 97 and later encrypt with a cipher that the default
        // password opens; Excel 5 obfuscates.
        if (!biff8_) return fail(std::string(kPasswordProtected));
        if (auto d = decrypt_xls_stream(stream_, r.offset); !d) return d.failure();
        decrypted = true;
      }
      if (r.type == kCodePage && r.size >= 2) codepage = load_le16(r.data);
    }
    if (cur.damaged()) {
      return fail("a record runs past the end of the workbook stream (truncated file)");
    }
  }
  // BIFF8 texts carry their own encoding, so only Excel 5 needs a decoder.
  // 1200 (UTF-16) cannot describe 8-bit texts; such files hold Windows-1252.
  if (codepage == 1200) codepage = 1252;
  if (!biff8_) decoder_ = std::make_unique<CodepageDecoder>(codepage);

  RecordCursor cur(stream_, 0);
  Record r;
  cur.next(r);
  while (cur.next(r)) {
    if (r.type == kEof) break;
    switch (r.type) {
      case kDateMode:
        if (r.size >= 2) date1904_ = load_le16(r.data) == 1;
        break;
      case kFormat: {
        if (r.size < 2) break;
        std::string code;
        if (record_text(r.data + 2, r.size - 2u, !biff8_, code)) {
          styles_.define_format(load_le16(r.data), code);
        }
        break;
      }
      case kXf:
        if (r.size >= 4) styles_.add_style(load_le16(r.data + 2));
        break;
      case kBoundSheet: {
        if (r.size < 6) break;
        SheetEntry e;
        e.offset = load_le32(r.data);
        e.kind = sheet_kind_of_type(static_cast<std::uint8_t>(r.data[5]));
        if (!record_text(r.data + 6, r.size - 6u, true, e.name)) {
          return fail("a sheet name is cut short (damaged file)");
        }
        sheets_.push_back(std::move(e));
        break;
      }
      case kSst:
        if (biff8_) read_sst(cur, r);
        break;
      default:
        break;
    }
  }
  globals_end_ = cur.pos();
  if (cur.damaged()) {
    return fail("a record runs past the end of the workbook stream (truncated file)");
  }

  styles_.resolve();
  names_.reserve(sheets_.size());
  for (const auto& s : sheets_) names_.push_back(s.name);
  return {};
}

bool XlsReader::record_text(const char* p, std::size_t size, bool short_length, std::string& out) {
  std::size_t head = short_length ? 1 : 2;
  if (size < head) return false;
  std::size_t count = short_length ? static_cast<unsigned char>(p[0]) : load_le16(p);
  if (!biff8_) {
    if (size - head < count) count = size - head;
    decode8(out, std::string_view(p + head, count));
    return true;
  }
  Pieces pieces;
  pieces.add(p, size);
  return biff8_text(pieces, short_length, out);
}

bool XlsReader::biff8_text(Pieces& pieces, bool short_length, std::string& out) {
  std::size_t count;
  if (short_length) {
    std::uint8_t n;
    if (!pieces.u8(n)) return false;
    count = n;
  } else {
    std::uint16_t n;
    if (!pieces.u16(n)) return false;
    count = n;
  }
  std::uint8_t flags;
  if (!pieces.u8(flags)) return false;
  std::uint16_t runs = 0;
  std::uint32_t ext = 0;
  if ((flags & 0x08) && !pieces.u16(runs)) return false;
  if ((flags & 0x04) && !pieces.u32(ext)) return false;
  if (!pieces.chars(out, count, (flags & 0x01) != 0)) return false;
  // Formatting runs and phonetic data follow the characters; a text cut
  // short there is still whole.
  pieces.skip(4u * runs);
  pieces.skip(ext);
  return true;
}

// The shared strings: the SST record and its CONTINUE records. Reading stops
// quietly at the end of the data.
void XlsReader::read_sst(RecordCursor& cur, const Record& first) {
  Pieces pieces;
  pieces.add(first.data, first.size);
  std::size_t bytes = first.size;
  while (cur.peek_type() == kContinue) {
    Record c;
    if (!cur.next(c)) break;
    pieces.add(c.data, c.size);
    bytes += c.size;
  }
  std::uint32_t total, unique;
  if (!pieces.u32(total) || !pieces.u32(unique)) return;
  // Every text takes at least 3 bytes: a bound on the reservation that the
  // stated count cannot inflate. The count itself is not trusted (writers
  // get it wrong); the table ends where its records end.
  sst_.reserve(std::min<std::size_t>(unique, bytes / 3));
  while (!pieces.at_end()) {
    if (!biff8_text(pieces, false, sst_.chars())) {
      sst_.drop_partial();
      break;
    }
    if (!sst_.end_string()) break;  // the cells past the bound show as empty
  }
}

// Offsets of the substreams after the globals, in order: the fallback when a
// sheet's recorded offset does not lead to a BOF record.
std::size_t XlsReader::find_substream(std::size_t index) {
  if (!substreams_) {
    substreams_.emplace();
    RecordCursor cur(stream_, globals_end_);
    Record r;
    int depth = 0;
    while (cur.next(r)) {
      if (r.type == kBof) {
        if (depth == 0) substreams_->push_back(r.offset);
        ++depth;
      } else if (r.type == kEof && depth > 0) {
        --depth;
      }
    }
  }
  return index < substreams_->size() ? (*substreams_)[index] : stream_.size();
}

std::string XlsReader::sheet_source(std::size_t index) const {
  if (index >= sheets_.size()) return {};
  const SheetEntry& sheet = sheets_[index];
  std::size_t at = sheet.offset;
  // Only a sheet read from its own offset; the fallback search depends on
  // the sheet's place in the list.
  if (at > stream_.size() || stream_.size() - at < 8 || load_le16(stream_.data() + at) != kBof) {
    return {};
  }
  return std::to_string(static_cast<int>(sheet.kind)) + ":" + std::to_string(at);
}

// Where the records of sheet `index` begin: the offset of its BOF record,
// or nothing for a sheet without cells.
Result<std::optional<std::size_t>> XlsReader::sheet_start(std::size_t index) {
  if (index >= sheets_.size()) return fail("no such sheet");
  const SheetEntry& sheet = sheets_[index];
  // Chart and dialog sheets are sheets without cells, as in the other
  // formats (a chart's cached series data are not cells); an Excel 4 macro
  // sheet holds a grid like a worksheet.
  if (!sheet_is_readable(sheet.kind)) return unreadable_sheet(sheet.name, sheet.kind);
  if (!sheet_has_cells(sheet.kind)) return std::optional<std::size_t>();
  std::size_t start = sheet.offset;
  auto is_bof = [&](std::size_t at) {
    return at <= stream_.size() && stream_.size() - at >= 8 &&
           load_le16(stream_.data() + at) == kBof;
  };
  if (!is_bof(start)) start = find_substream(index);
  if (!is_bof(start))
    return fail("the records of " + quoted_sheet_name(sheet.name) + " cannot be found");
  // The BOF record states the substream's own type.
  std::size_t bof_size = load_le16(stream_.data() + start + 2);
  if (stream_.size() - start - 4 < bof_size) {
    return fail("a record of " + quoted_sheet_name(sheet.name) +
                " runs past the end of the stream");
  }
  std::uint16_t kind = bof_size >= 4 ? load_le16(stream_.data() + start + 6) : kBofWorksheet;
  if (kind == kBofChart) return std::optional<std::size_t>();
  if (kind != kBofWorksheet && kind != kBofMacro) {
    return unreadable_sheet(sheet.name, SheetKind::Unknown);
  }
  return std::optional<std::size_t>(start);
}

Result<void> XlsReader::read_sheet(std::size_t index, CellSink& sink) {
  auto start = sheet_start(index);
  if (!start) return start.failure();
  if (!*start) return {};
  SheetWalk walk(RecordCursor(stream_, **start), sink);
  Record r;
  walk.cur.next(r);  // the BOF record
  int depth = 1;     // charts embedded in the sheet are nested substreams
  while (walk.cur.next(r)) {
    if (r.type == kBof) {
      ++depth;
      continue;
    }
    if (r.type == kEof) {
      if (--depth == 0) break;
      continue;
    }
    if (depth == 1 && !sheet_record(walk, r)) return {};
  }
  if (walk.cur.damaged()) {
    return fail("a record of " + quoted_sheet_name(sheets_[index].name) +
                " runs past the end of the stream");
  }
  return {};
}

// A cell's text: BIFF8 with flag byte (through the CONTINUE records that
// follow), or BIFF5 8-bit bytes.
bool XlsReader::cell_text(SheetWalk& w, const Record& rec, std::size_t at) {
  w.text.clear();
  if (!biff8_) return record_text(rec.data + at, rec.size - at, false, w.text);
  w.pieces.clear();
  w.pieces.add(rec.data, rec.size);
  while (w.cur.peek_type() == kContinue) {
    Record c;
    if (!w.cur.next(c)) break;
    w.pieces.add(c.data, c.size);
  }
  w.pieces.start_at(at);
  return biff8_text(w.pieces, false, w.text);
}

// One record of the sheet's own level; false when the reading ends there
// (the sink wants no more, or the sheet turns out to be a dialog).
bool XlsReader::sheet_record(SheetWalk& w, const Record& r) {
  // A formula's text result is in the STRING record after it, with at most
  // its shared-formula, array or table records between.
  if (r.type != kString && r.type != kShrFmla && r.type != kArray && r.type != kTable &&
      r.type != kContinue) {
    w.pending_string.reset();
  }
  const char* d = r.data;
  CellSink& sink = w.sink;
  switch (r.type) {
    case kWsBool:
      // A dialog sheet holds a dialog's controls, not cells.
      return !(r.size >= 2 && (load_le16(d) & 0x0010));
    case kNumber:
      if (r.size < 14) return true;
      return sink.cell(load_le16(d), load_le16(d + 2),
                       number_cell(load_le_double(d + 6), load_le16(d + 4)));
    case kRk:
      if (r.size < 10) return true;
      return sink.cell(load_le16(d), load_le16(d + 2), rk_cell(load_le32(d + 6), load_le16(d + 4)));
    case kMulRk: {
      if (r.size < 6) return true;
      std::uint16_t row = load_le16(d);
      std::uint16_t col = load_le16(d + 2);
      std::size_t n = (r.size - 6u) / 6;
      for (std::size_t k = 0; k < n; ++k) {
        const char* e = d + 4 + 6 * k;
        if (!sink.cell(row, static_cast<std::uint32_t>(col + k),
                       rk_cell(load_le32(e + 2), load_le16(e))))
          return false;
      }
      return true;
    }
    case kLabelSst: {
      if (r.size < 10) return true;
      std::uint32_t i = load_le32(d + 6);
      if (i >= sst_.size()) return true;
      return sink.cell(load_le16(d), load_le16(d + 2), CellValue::make_shared_text(sst_.at(i)));
    }
    case kLabel:
    case kRString:
      if (r.size < 8 || !cell_text(w, r, 6)) return true;
      return sink.cell(load_le16(d), load_le16(d + 2), CellValue::make_text(w.text));
    case kBoolErr: {
      if (r.size < 8) return true;
      auto value = static_cast<std::uint8_t>(d[6]);
      if (d[7] == 0)
        return sink.cell(load_le16(d), load_le16(d + 2), CellValue::make_boolean(value));
      auto e = cell_error_from_biff(value);
      return !e || sink.cell(load_le16(d), load_le16(d + 2), CellValue::make_error(*e));
    }
    case kFormula:
    case kFormulaExcel4:
      return formula_record(w, r);
    case kString: {
      auto at = w.pending_string;
      w.pending_string.reset();
      if (!at || !cell_text(w, r, 0)) return true;
      return sink.cell(at->first, at->second, CellValue::make_text(w.text));
    }
    default:
      return true;
  }
}

// A FORMULA record's cached result: a number, or a marker for a boolean,
// an error, an empty text or a text in the STRING record that follows.
bool XlsReader::formula_record(SheetWalk& w, const Record& r) {
  if (r.size < 14) return true;
  const char* d = r.data;
  std::uint16_t row = load_le16(d), col = load_le16(d + 2), xf = load_le16(d + 4);
  const char* v = d + 6;
  if (load_le16(v + 6) != 0xFFFF) return w.sink.cell(row, col, number_cell(load_le_double(v), xf));
  switch (static_cast<std::uint8_t>(v[0])) {
    case 0:
      w.pending_string.emplace(row, col);
      return true;
    case 1:
      return w.sink.cell(row, col, CellValue::make_boolean(v[2] != 0));
    case 2: {
      auto e = cell_error_from_biff(static_cast<std::uint8_t>(v[2]));
      return !e || w.sink.cell(row, col, CellValue::make_error(*e));
    }
    case 3:
      return w.sink.cell(row, col, CellValue::make_text(""));
    default:
      return true;
  }
}

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_xls(std::string_view path) {
  auto cf = CompoundFile::open(path);
  if (!cf) return cf.failure();
  bool book = false;
  if (!cf->has_stream("Workbook")) {
    if (cf->has_stream("Book")) {
      book = true;
    } else if (cf->has_stream("EncryptedPackage")) {
      return fail("the file is a password-protected Office Open XML workbook");
    } else {
      return fail("the compound document holds no Workbook stream");
    }
  }
  auto stream = cf->read_stream(book ? "Book" : "Workbook");
  if (!stream) return stream.failure();
  auto reader = std::make_unique<XlsReader>();
  if (auto r = reader->load(std::move(*stream), book); !r) return r.failure();
  return std::unique_ptr<WorkbookReader>(std::move(reader));
}

}  // namespace tavok
