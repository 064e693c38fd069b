#include "sheet_write/read_back.h"

#include <memory>

#include "formats/readers.h"
#include "formats/workbook.h"
#include "formats/zip_archive.h"
#include "sheet_write/cell_text.h"
#include "sheet_write/workbook_writer.h"

namespace tavok {

namespace {

constexpr std::string_view kDiffers = "the saved workbook does not read back as written (";

std::string cell_name(std::uint32_t row, std::uint32_t col) {
  std::string letters;
  for (std::uint32_t c = col + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(row + 1);
}

// The worksheets and the shared-string table are read to their end by the
// workbook reader below, which checks their CRC there; inflating them twice
// would only double the cost.
bool read_whole_by_reader(std::string_view name) {
  return name == "xl/sharedStrings.xml" ||
         (name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml"));
}

// Inflates every other member to its end: the member reader checks the size
// and the CRC there.
Result<void> check_members(const std::string& path) {
  auto archive = ZipArchive::open(path);
  if (!archive) return fail("the saved workbook cannot be read back: " + archive.error());
  std::unique_ptr<char[]> buf(new char[1 << 16]);
  for (const ZipEntry& entry : (*archive)->entries()) {
    if (read_whole_by_reader(entry.name)) continue;
    auto member = (*archive)->open_member(entry);
    if (!member) return fail("the saved workbook is damaged: " + member.error());
    for (;;) {
      auto n = (*member)->read(buf.get(), 1 << 16);
      if (!n) return fail("the saved workbook is damaged: " + n.error());
      if (*n == 0) break;
    }
  }
  return {};
}

bool is_formula(const JsonValue& v) {
  return v.is_string() && !v.as_string().empty() && v.as_string().front() == '=';
}

bool is_written(const JsonValue& v) {
  return !v.is_null() && !(v.is_string() && v.as_string().empty());
}

bool same_value(const JsonValue& want, const CellValue& got, std::string& scratch) {
  switch (want.kind()) {
    case JsonValue::Kind::Boolean:
      return got.kind == CellKind::Boolean && got.boolean == want.as_bool();
    case JsonValue::Kind::Number:
      if (got.kind == CellKind::Integer)
        return static_cast<double>(got.integer) == want.to_double();
      return got.kind == CellKind::Number && got.number == want.to_double();
    case JsonValue::Kind::String:
      return got.kind == CellKind::Text && got.text == want.as_string();
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object:
      scratch.clear();
      append_cell_text(scratch, want);
      return got.kind == CellKind::Text && got.text == scratch;
    case JsonValue::Kind::Null:
      break;
  }
  return false;
}

// Compares the cells that the reader reports with the sheet's rows and
// counts those that match, so that missing cells show as well.
class CompareSink final : public CellSink {
 public:
  explicit CompareSink(const Sheet* sheet) : sheet_(sheet) {}

  bool cell(std::uint32_t row, std::uint32_t col, const CellValue& value) override {
    const JsonValue* want = nullptr;
    if (sheet_ && row < sheet_->rows.size() && col < sheet_->rows[row].size()) {
      want = &sheet_->rows[row][col];
    }
    if (want && is_formula(*want)) return true;
    if (want && is_written(*want) && same_value(*want, value, scratch_)) {
      ++matched_;
      return true;
    }
    wrong_ = cell_name(row, col);
    return false;
  }

  const std::string& wrong() const { return wrong_; }
  std::size_t matched() const { return matched_; }

 private:
  const Sheet* sheet_;
  std::size_t matched_ = 0;
  std::string wrong_;
  std::string scratch_;
};

// The cells that must read back with their value (formulas excluded).
std::size_t expected_cells(const Sheet& sheet) {
  std::size_t n = 0;
  for (const auto& row : sheet.rows) {
    for (const JsonValue& v : row) n += is_written(v) && !is_formula(v);
  }
  return n;
}

}  // namespace

Result<void> read_back_workbook(const Book& book, const std::string& path) {
  if (auto members = check_members(path); !members) return members;
  auto reader = open_xlsx(path);
  if (!reader) return fail("the saved workbook cannot be read back: " + reader.error());
  const auto& names = (*reader)->sheet_names();
  const std::size_t sheets = book.sheets.empty() ? 1 : book.sheets.size();
  if (names.size() != sheets) return fail(std::string(kDiffers) + "its sheets differ)");
  for (std::size_t s = 0; s < sheets; ++s) {
    const Sheet* sheet = book.sheets.empty() ? nullptr : &book.sheets[s];
    const std::string want_name = sheet ? clean_sheet_name(sheet->name) : "Sheet1";
    if (names[s] != want_name) return fail(std::string(kDiffers) + "its sheets differ)");
    CompareSink sink(sheet);
    auto read = (*reader)->read_sheet(s, sink);
    if (!read) return fail("the saved workbook cannot be read back: " + read.error());
    std::string where = "sheet " + std::to_string(s + 1);
    if (!sink.wrong().empty()) {
      return fail(std::string(kDiffers) + where + ", cell " + sink.wrong() + ")");
    }
    if (sheet && sink.matched() != expected_cells(*sheet)) {
      return fail(std::string(kDiffers) + where + " is missing cells)");
    }
  }
  return {};
}

}  // namespace tavok
