// Binary Office Open XML workbooks (.xlsb): a ZIP package whose workbook,
// shared strings, styles and sheets are streams of binary records instead
// of XML. The package relationships (still XML) lead from _rels/.rels to the
// workbook part and from the workbook to its sheets.
//
// A record is a type (one or two bytes of 7-bit groups, low group first,
// high bit meaning "more"), a size (one to four such bytes) and that many
// bytes of data. Sheets are streamed record by record from the inflating
// member reader; only the shared-string table and the style tables are held
// whole.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "base/os_error.h"
#include "base/utf8.h"
#include "formats/biff_values.h"
#include "formats/number_format.h"
#include "formats/office_encryption.h"
#include "formats/opc_package.h"
#include "formats/readers.h"
#include "formats/shared_strings.h"
#include "formats/xml_pull.h"
#include "formats/zip_archive.h"

namespace tavok {

namespace {

// Record types used here.
enum RecordType : std::uint32_t {
  kRowHdr = 0,
  kCellBlank = 1,
  kCellRk = 2,
  kCellError = 3,
  kCellBool = 4,
  kCellReal = 5,
  kCellSt = 6,
  kCellIsst = 7,
  kFmlaString = 8,
  kFmlaNum = 9,
  kFmlaBool = 10,
  kFmlaError = 11,
  kShortBlank = 12,  // 12 to 18: cells 1 to 7 without their column
  kShortIsst = 18,
  kSstItem = 19,
  kFmt = 44,
  kXf = 47,
  kCellRString = 62,
  kBeginSheetData = 145,
  kEndSheetData = 146,
  kWbProp = 153,
  kBundleSh = 156,
  kBeginCellXfs = 617,
  kEndCellXfs = 618,
};

// Pulls records from a byte source through a buffer of its own. A record's
// data is a view into that buffer, valid until the next call of next().
class RecordStream {
 public:
  explicit RecordStream(ByteSource& source) : buf_(source, kChunk, kMaxBuffer) {}

  // Moves to the next record. False at the end of the data and on an error
  // (failure() then tells it).
  bool next() {
    pos_ += size_;
    size_ = 0;
    if (!ensure(1)) return false;  // clean end when nothing is left
    if (!read_header()) return false;
    if (!ensure(size_)) return damaged("a record runs past the end of its part");
    return true;
  }

  std::uint32_t type() const { return type_; }
  std::string_view data() const { return {buf_.data() + pos_, size_}; }
  // Why the records ended early, told as part of `part`; nothing at a
  // clean end.
  std::optional<Failure> failure(std::string_view part) const {
    if (!failure_) return std::nullopt;
    return fail(failure_->kind, std::string(part) + ": " + failure_->message);
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  static constexpr std::size_t kMaxBuffer = std::size_t{1} << 40;

  // Reads the variable-length type and size at pos_, leaving pos_ on the data.
  bool read_header() {
    std::uint32_t type = 0;
    for (int i = 0; i < 2; ++i) {
      if (!ensure(1)) return damaged("a record header is cut off at the end of its part");
      auto b = static_cast<unsigned char>(buf_.data()[pos_++]);
      type |= static_cast<std::uint32_t>(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) break;
      if (i == 1) return damaged("a record type is longer than two bytes");
    }
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
      if (!ensure(1)) return damaged("a record header is cut off at the end of its part");
      auto b = static_cast<unsigned char>(buf_.data()[pos_++]);
      size |= static_cast<std::uint32_t>(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) break;
      if (i == 3) return damaged("a record size is longer than four bytes");
    }
    type_ = type;
    size_ = size;
    return true;
  }

  // The first fault found ends the records; a failing source is that fault.
  bool damaged(std::string_view what) {
    if (!failure_) failure_ = fail(std::string(what));
    return false;
  }

  // Makes at least n bytes available from pos_.
  bool ensure(std::size_t n) {
    while (buf_.size() - pos_ < n) {
      bool more = buf_.refill(pos_);
      pos_ = 0;
      if (!more) {
        if (buf_.failed() && !failure_) failure_ = buf_.failure();
        return false;
      }
    }
    return true;
  }

  SourceBuffer buf_;
  std::size_t pos_ = 0;   // start of the current record's data
  std::size_t size_ = 0;  // current record's data size
  std::uint32_t type_ = 0;
  std::optional<Failure> failure_;
};

// Little-endian field access within one record's data, bounds-checked by
// has() before use.
class Fields {
 public:
  explicit Fields(std::string_view d) : d_(d) {}

  bool has(std::size_t at, std::size_t n) const { return at <= d_.size() && n <= d_.size() - at; }
  std::uint32_t u8(std::size_t at) const { return static_cast<unsigned char>(d_[at]); }
  std::uint32_t u16(std::size_t at) const { return load_le16(d_.data() + at); }
  std::uint32_t u32(std::size_t at) const { return load_le32(d_.data() + at); }
  double f64(std::size_t at) const { return load_le_double(d_.data() + at); }

  // An XLWideString at `at`: a 32-bit count of UTF-16 code units and the
  // units. Appends its UTF-8 form to `out` and sets `end` past it; false
  // when it does not fit in the record. A count of 0xFFFFFFFF (the null
  // string of a nullable field) gives an empty text.
  bool wide_string(std::size_t at, std::string& out, std::size_t* end = nullptr) const {
    if (!has(at, 4)) return false;
    std::uint32_t count = u32(at);
    at += 4;
    if (count == 0xFFFFFFFFu) count = 0;
    if (count > (d_.size() - at) / 2) return false;
    append_utf16(at, count, out);
    if (end) *end = at + std::size_t{count} * 2;
    return true;
  }

 private:
  void append_utf16(std::size_t at, std::uint32_t count, std::string& out) const {
    out.reserve(out.size() + count);
    for (std::uint32_t i = 0; i < count; ++i) {
      char32_t u = u16(at + 2 * std::size_t{i});
      if (u < 0x80) {
        out.push_back(static_cast<char>(u));
        continue;
      }
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
        char32_t lo = u16(at + 2 * std::size_t{i + 1});
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          utf8_append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
          ++i;
          continue;
        }
      }
      if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // a lone surrogate
      utf8_append(out, u);
    }
  }

  std::string_view d_;
};

// ---------------------------------------------------------------- package

// The relationships of `part` that point inside the package; a missing
// relationships part gives an empty list.
Result<std::vector<OpcRelationship>> read_relationships(const ZipArchive& zip,
                                                        std::string_view part) {
  auto all = opc_read_relationships(zip, part);
  if (!all) return all.failure();
  std::vector<OpcRelationship> rels;
  for (auto& rel : *all) {
    if (!rel.external) rels.push_back(std::move(rel));
  }
  return rels;
}

bool type_is(std::string_view type, std::string_view last_segment) {
  return opc_type_name(type) == last_segment;
}

// ---------------------------------------------------------------- workbook

struct SheetEntry {
  std::string name;
  std::string part;  // empty when the relationship is missing
  SheetKind kind = SheetKind::Unknown;
};

class XlsbReader final : public WorkbookReader {
 public:
  const std::vector<std::string>& sheet_names() const override { return names_; }
  Result<void> read_sheet(std::size_t index, CellSink& sink) override;
  std::string sheet_source(std::size_t index) const override {
    if (index >= sheets_.size() || sheets_[index].part.empty()) return {};
    return std::to_string(static_cast<int>(sheets_[index].kind)) + ":" + sheets_[index].part;
  }

  Result<void> open(std::string_view path);

 private:
  Result<void> read_workbook(const std::string& part, const std::vector<OpcRelationship>& rels);
  Result<void> read_shared_strings(const std::string& part);
  Result<void> read_styles(const std::string& part);
  bool cell_value(std::uint32_t type, const Fields& f, std::size_t head, std::string& text,
                  CellValue& value) const;

  std::unique_ptr<ZipArchive> zip_;
  std::vector<std::string> names_;
  std::vector<SheetEntry> sheets_;
  bool date1904_ = false;
  SharedStrings strings_{std::size_t{1} << 26};
  StyleFormats styles_;  // by cell format (cellXfs) index
};

Result<void> XlsbReader::open(std::string_view path) {
  auto package = open_office_package(path);
  if (!package.zip) {
    if (package.compound_file && !package.encrypted) {
      return fail("not a ZIP package (a compound file, such as a legacy .xls workbook)");
    }
    return package.failure;
  }
  zip_ = std::move(package.zip);

  // The workbook part: the package's officeDocument relationship, or the
  // usual name when the package has no relationships part.
  auto package_rels = read_relationships(*zip_, "");
  if (!package_rels) return package_rels.failure();
  std::string workbook;
  for (const auto& rel : *package_rels) {
    if (type_is(rel.type, "officeDocument")) {
      workbook = rel.target;
      break;
    }
  }
  if (workbook.empty()) workbook = "xl/workbook.bin";
  const ZipEntry* entry = zip_->find_loose(workbook);
  if (!entry) {
    if (zip_->find_loose("xl/workbook.xml")) {
      return fail("not a binary workbook (the package holds xl/workbook.xml)");
    }
    if (zip_->find_loose("content.xml")) {
      return fail("not a binary workbook (the package is an OpenDocument file)");
    }
    return fail("no workbook part " + workbook + " in the package");
  }
  workbook = entry->name;
  if (workbook.size() < 4 || (workbook.compare(workbook.size() - 4, 4, ".bin") != 0 &&
                              workbook.compare(workbook.size() - 4, 4, ".BIN") != 0)) {
    return fail("not a binary workbook (the workbook part is " + workbook + ")");
  }

  auto rels = read_relationships(*zip_, workbook);
  if (!rels) return rels.failure();
  if (auto r = read_workbook(workbook, *rels); !r) return r;

  std::string shared, styles;
  for (const auto& rel : *rels) {
    if (type_is(rel.type, "sharedStrings") && shared.empty()) shared = rel.target;
    if (type_is(rel.type, "styles") && styles.empty()) styles = rel.target;
  }
  if (shared.empty() && zip_->find_loose("xl/sharedStrings.bin")) shared = "xl/sharedStrings.bin";
  if (styles.empty() && zip_->find_loose("xl/styles.bin")) styles = "xl/styles.bin";
  if (!shared.empty()) {
    if (auto r = read_shared_strings(shared); !r) return r;
  }
  if (!styles.empty()) {
    if (auto r = read_styles(styles); !r) return r;
  }
  return {};
}

Result<void> XlsbReader::read_workbook(const std::string& part,
                                       const std::vector<OpcRelationship>& rels) {
  const ZipEntry* entry = zip_->find_loose(part);
  auto member = zip_->open_member(*entry);
  if (!member) return fail(member.error_kind(), part + ": " + member.error());
  RecordStream records(**member);
  std::unordered_map<std::string_view, const OpcRelationship*> by_id;
  for (const auto& rel : rels) by_id.emplace(rel.id, &rel);  // the first of an id counts
  std::string rel_id, name;
  while (records.next()) {
    Fields f(records.data());
    if (records.type() == kWbProp) {
      if (f.has(0, 4)) date1904_ = (f.u32(0) & 1) != 0;
    } else if (records.type() == kBundleSh) {
      // The state and the tab id, then the relationship id and the name,
      // which end the record. Some early writers put four more bytes before
      // the strings; the strings' lengths tell the two layouts apart.
      bool parsed = false;
      for (std::size_t at : {std::size_t{8}, std::size_t{12}}) {
        rel_id.clear();
        name.clear();
        std::size_t mid = 0, end = 0;
        if (f.wide_string(at, rel_id, &mid) && f.wide_string(mid, name, &end) &&
            end == records.data().size()) {
          parsed = true;
          break;
        }
      }
      if (!parsed) {
        rel_id.clear();
        name.clear();
        std::size_t mid = 0;
        if (!f.wide_string(8, rel_id, &mid) || !f.wide_string(mid, name)) {
          return fail(part + ": a sheet record is damaged");
        }
      }
      SheetEntry sheet;
      sheet.name = name;
      if (auto found = by_id.find(rel_id); found != by_id.end()) {
        const OpcRelationship& rel = *found->second;
        sheet.part = rel.target;
        sheet.kind = sheet_kind_of_relationship(opc_type_name(rel.type));
      }
      names_.push_back(std::move(name));
      sheets_.push_back(std::move(sheet));
    }
  }
  if (auto f = records.failure(part)) return *f;
  return {};
}

Result<void> XlsbReader::read_shared_strings(const std::string& part) {
  const ZipEntry* entry = zip_->find_loose(part);
  if (!entry) return {};  // cells that refer to it are then skipped
  auto member = zip_->open_member(*entry);
  if (!member) return fail(member.error_kind(), part + ": " + member.error());
  RecordStream records(**member);
  while (records.next()) {
    if (records.type() != kSstItem) continue;
    if (strings_.full()) {
      return fail(FailureKind::Limit, part + " holds more shared strings than can be read");
    }
    // A RichStr: one byte of flags, then the text; runs and phonetic text
    // that may follow are not needed.
    Fields f(records.data());
    if (!f.wide_string(1, strings_.chars())) return fail(part + ": a string record is damaged");
    if (!strings_.end_string()) {
      return fail(FailureKind::Limit, part + " holds more shared-string text than can be read");
    }
  }
  if (auto f = records.failure(part)) return *f;
  return {};
}

Result<void> XlsbReader::read_styles(const std::string& part) {
  const ZipEntry* entry = zip_->find_loose(part);
  if (!entry) return {};
  auto member = zip_->open_member(*entry);
  if (!member) return fail(member.error_kind(), part + ": " + member.error());
  RecordStream records(**member);
  bool in_cell_xfs = false;
  std::string code;
  while (records.next()) {
    Fields f(records.data());
    switch (records.type()) {
      case kFmt:
        code.clear();
        if (f.has(0, 2) && f.wide_string(2, code)) {
          styles_.define_format(f.u16(0), code);
        }
        break;
      case kBeginCellXfs:
        in_cell_xfs = true;
        break;
      case kEndCellXfs:
        in_cell_xfs = false;
        break;
      case kXf:
        if (in_cell_xfs) styles_.add_style(f.has(2, 2) ? f.u16(2) : 0);
        break;
      default:
        break;
    }
  }
  if (auto f = records.failure(part)) return *f;
  styles_.resolve();
  return {};
}

// The value of a cell record of `type` (a long form) whose value starts at
// `head`; false when the record holds none (blank, damaged, an unknown
// error code, a shared string that is not there). A text lands in `text`.
bool XlsbReader::cell_value(std::uint32_t type, const Fields& f, std::size_t head,
                            std::string& text, CellValue& value) const {
  // Before the value: the column (in the long forms) and the 24-bit format index.
  FormatClass cls = styles_.style_class(f.u32(head - 4) & 0xFFFFFF);
  switch (type) {
    case kCellRk:
      if (!f.has(head, 4)) return false;
      value = rk_cell(f.u32(head), cls, date1904_);
      return true;
    case kCellReal:
    case kFmlaNum:
      if (!f.has(head, 8)) return false;
      value = number_cell(f.f64(head), cls, date1904_);
      return true;
    case kCellError:
    case kFmlaError: {
      if (!f.has(head, 1)) return false;
      auto e = cell_error_from_biff(f.u8(head));
      if (!e) return false;
      value = CellValue::make_error(*e);
      return true;
    }
    case kCellBool:
    case kFmlaBool:
      if (!f.has(head, 1)) return false;
      value = CellValue::make_boolean(f.u8(head) != 0);
      return true;
    case kCellSt:
    case kFmlaString:
      text.clear();
      if (!f.wide_string(head, text)) return false;
      value = CellValue::make_text(text);
      return true;
    case kCellRString:
      // One byte of flags, then the text; formatting runs may follow.
      text.clear();
      if (!f.wide_string(head + 1, text)) return false;
      value = CellValue::make_text(text);
      return true;
    case kCellIsst: {
      if (!f.has(head, 4)) return false;
      std::uint32_t i = f.u32(head);
      if (i >= strings_.size()) return false;
      value = CellValue::make_shared_text(strings_.at(i));
      return true;
    }
    default:
      return false;
  }
}

Result<void> XlsbReader::read_sheet(std::size_t index, CellSink& sink) {
  if (index >= sheets_.size()) return fail("no such sheet");
  const SheetEntry& sheet = sheets_[index];
  // Chart and dialog sheets are sheets without cells, as in the other
  // formats; an Excel 4 macro sheet holds a grid like a worksheet.
  if (!sheet_is_readable(sheet.kind)) return unreadable_sheet(sheet.name, sheet.kind);
  if (!sheet_has_cells(sheet.kind)) return {};
  const ZipEntry* entry = zip_->find_loose(sheet.part);
  if (!entry) return fail("sheet part " + sheet.part + " is missing");
  auto member = zip_->open_member(*entry);
  if (!member) return fail(member.error_kind(), sheet.part + ": " + member.error());
  RecordStream records(**member);

  std::uint32_t row = 0;
  std::int64_t last_col = -1;  // column of the previous cell in the row
  bool in_data = false;
  std::string text;
  while (records.next()) {
    std::uint32_t type = records.type();
    if (type == kBeginSheetData) {
      in_data = true;
      continue;
    }
    if (type == kEndSheetData) {
      in_data = false;
      continue;
    }
    if (!in_data || (type > kShortIsst && type != kCellRString)) continue;
    Fields f(records.data());
    if (type == kRowHdr) {
      if (f.has(0, 4)) row = f.u32(0);
      last_col = -1;
      continue;
    }
    // A cell record starts with its column and its 24-bit format index; the
    // short forms leave the column out: they stand in the column after the
    // previous cell's.
    bool short_form = type >= kShortBlank && type <= kShortIsst;
    std::size_t head = short_form ? 4 : 8;
    if (!f.has(0, head)) continue;
    std::uint32_t col;
    if (short_form) {
      col = static_cast<std::uint32_t>(last_col + 1);
      type -= kShortBlank - kCellBlank;  // the matching long form
    } else {
      col = f.u32(0);
    }
    last_col = col;
    if (type == kCellBlank || row >= kMaxSheetRows || col >= kMaxSheetColumns) continue;
    CellValue value;
    if (!cell_value(type, f, head, text, value)) continue;
    if (!sink.cell(row, col, value)) return {};
  }
  if (auto f = records.failure(sheet.part)) return *f;
  return {};
}

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_xlsb(std::string_view path) {
  if (path_has_nul(path)) return io_failure(kNulInPathText);
  auto reader = std::make_unique<XlsbReader>();
  if (auto r = reader->open(path); !r) return r.failure();
  return std::unique_ptr<WorkbookReader>(std::move(reader));
}

}  // namespace tavok
