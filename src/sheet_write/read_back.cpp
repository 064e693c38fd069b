#include "sheet_write/read_back.h"

#include <memory>
#include <optional>

#include "formats/cell_ref.h"
#include "formats/workbook.h"
#include "formats/zip_archive.h"
#include "sheet_write/workbook_writer.h"

namespace tavok {

namespace {

constexpr std::string_view kDiffers = "the saved workbook does not read back as written (";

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

bool same_value(const GridCell& want, const CellValue& got) {
  switch (want.kind) {
    case GridCell::Kind::Boolean:
      return got.kind == CellKind::Boolean && got.boolean == want.boolean;
    case GridCell::Kind::Unsigned:
    case GridCell::Kind::Negative:
    case GridCell::Kind::Double:
      if (got.kind == CellKind::Integer)
        return static_cast<double>(got.integer) == want.to_double();
      return got.kind == CellKind::Number && got.number == want.to_double();
    case GridCell::Kind::Text:
    case GridCell::Kind::Json:
      return got.kind == CellKind::Text && got.text == want.text;
    case GridCell::Kind::Null:
      break;
  }
  return false;
}

// Compares the cells that the reader reports with the sheet's rows and
// counts those that match, so that missing cells show as well.
class CompareSink final : public CellSink {
 public:
  explicit CompareSink(const Sheet* sheet) {
    if (sheet) cells_.emplace(sheet->rows);
  }

  bool cell(std::uint32_t row, std::uint32_t col, const CellValue& value) override {
    std::optional<GridCell> want;
    if (cells_) want = cells_->at(row, col);
    if (want && want->is_formula()) return true;
    if (want && !want->is_empty() && same_value(*want, value)) {
      ++matched_;
      return true;
    }
    wrong_ = cell_ref_text(row, col);
    return false;
  }

  const std::string& wrong() const { return wrong_; }
  std::size_t matched() const { return matched_; }

 private:
  std::optional<CellRows::Finder> cells_;
  std::size_t matched_ = 0;
  std::string wrong_;
};

// The cells that must read back with their value (formulas excluded).
std::size_t expected_cells(const Sheet& sheet) {
  std::size_t n = 0;
  for (CellRows::Row row : sheet.rows) {
    for (const GridCell& cell : row) n += !cell.is_empty() && !cell.is_formula();
  }
  return n;
}

}  // namespace

Result<void> read_back_workbook(const Book& book, const std::string& path) {
  if (auto members = check_members(path); !members) return members;
  auto reader = open_workbook(path, WorkbookFormat::OfficeOpenXml);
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
    if (!read) {
      return fail("the saved workbook cannot be read back: " +
                  std::string(workbook_error_prefix(WorkbookFormat::OfficeOpenXml)) + read.error());
    }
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
