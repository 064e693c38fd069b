// The spreadsheet reader facility: one interface for every workbook format.
// A reader walks a sheet and pushes each non-empty cell to a sink; the sink
// decides what to keep.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavok {

// The largest sheet any of the workbook formats can describe. A cell placed
// beyond it is not a cell of the sheet: readers leave it out, so that a few
// bytes of a hostile file cannot stretch the grid to billions of positions.
inline constexpr std::uint32_t kMaxSheetRows = 1048576;
inline constexpr std::uint32_t kMaxSheetColumns = 16384;

enum class WorkbookFormat { LegacyBinary, OfficeOpenXml, BinaryOfficeOpenXml, OpenDocument };

enum class CellKind {
  Empty,
  Integer,
  Number,
  Text,
  Boolean,
  DateSerial,
  IsoDateTime,
  IsoDuration,
  Error
};

enum class CellError { Div0, NA, Name, Null, Num, Ref, Value, GettingData };

// What a sheet of a workbook is. Worksheets and macro sheets hold a cell
// grid; chart and dialog sheets are sheets without cells (read as empty);
// a Visual Basic module or a sheet of an unknown type cannot be read.
enum class SheetKind { Worksheet, Macro, Chart, Dialog, Module, Unknown };

// One cell value as a reader reports it. `text` is only valid during the
// sink call that receives it.
struct CellValue {
  CellKind kind = CellKind::Empty;
  std::int64_t integer = 0;  // Integer
  double number = 0;         // Number, DateSerial (the serial)
  bool boolean = false;      // Boolean
  bool date1904 = false;     // DateSerial: the workbook uses the 1904 date system
  bool duration = false;     // DateSerial: formatted as a duration, not a date-time
  CellError error = CellError::Div0;
  std::string_view text;  // Text, IsoDateTime, IsoDuration
  // Text: the text lives as long as the open workbook (a shared string), so
  // a sink may keep it by reference instead of copying it for every cell.
  bool text_shared = false;

  static CellValue make_integer(std::int64_t v) {
    CellValue c;
    c.kind = CellKind::Integer;
    c.integer = v;
    return c;
  }
  static CellValue make_number(double v) {
    CellValue c;
    c.kind = CellKind::Number;
    c.number = v;
    return c;
  }
  static CellValue make_text(std::string_view t) {
    CellValue c;
    c.kind = CellKind::Text;
    c.text = t;
    return c;
  }
  static CellValue make_shared_text(std::string_view t) {
    CellValue c = make_text(t);
    c.text_shared = true;
    return c;
  }
  static CellValue make_boolean(bool b) {
    CellValue c;
    c.kind = CellKind::Boolean;
    c.boolean = b;
    return c;
  }
  static CellValue make_date(double serial, bool date1904, bool duration) {
    CellValue c;
    c.kind = CellKind::DateSerial;
    c.number = serial;
    c.date1904 = date1904;
    c.duration = duration;
    return c;
  }
  static CellValue make_error(CellError e) {
    CellValue c;
    c.kind = CellKind::Error;
    c.error = e;
    return c;
  }
};

// Receives the cells of one sheet. Cells normally arrive in row-major order,
// but a file may store them in any order; a sink must not rely on it.
class CellSink {
 public:
  virtual ~CellSink() = default;
  // One non-empty cell (an empty text is a value). Return false to stop
  // reading the sheet; read_sheet then returns success.
  virtual bool cell(std::uint32_t row, std::uint32_t col, const CellValue& value) = 0;
};

// Receives the sheets of a workbook one after another as a reader meets
// them.
class SheetVisitor {
 public:
  virtual ~SheetVisitor() = default;
  // The next sheet begins; its cells go to the sink returned, until
  // sheet_done.
  virtual CellSink& begin_sheet(std::string_view name) = 0;
  // The sheet's cells have all been given. False stops the reading.
  virtual bool sheet_done() = 0;
};

class WorkbookReader {
 public:
  virtual ~WorkbookReader() = default;
  // Every sheet, in the workbook's own order, whatever its type or visibility.
  virtual const std::vector<std::string>& sheet_names() const = 0;
  // Pushes the cells of sheet `index` to `sink`. An error means the sheet's
  // values cannot be read (the sheet is then left out).
  virtual Result<void> read_sheet(std::size_t index, CellSink& sink) = 0;
  // Where sheet `index` takes its cells from (a part name, a stream offset),
  // so that sheets sharing one source are read once; empty when unknown.
  // Two sheets with the same non-empty source give the same cells.
  virtual std::string sheet_source(std::size_t /*index*/) const { return {}; }

  // A reader opened with its sheets unlisted (open_workbook_any's
  // `one_pass`) may read them all in one pass over the file, giving each
  // sheet's name and then its cells to `visitor`, when that gives exactly
  // what listing the sheets and reading each in turn would. False when it
  // cannot vouch for that (a damaged file, unusual markup) or the visitor
  // stopped it: what the visitor got is then to be dropped, and the sheets
  // are read after list_sheets().
  virtual bool read_sheets_in_one_pass(SheetVisitor& /*visitor*/) { return false; }
  // Lists the sheets of a reader opened with them unlisted; the error is the
  // one that its opening would otherwise have given.
  virtual Result<void> list_sheets() { return {}; }
};

// Opens `path` as the given format. The error text carries the reader's
// prefix ("Xls error: ", "Xlsx error: ", "Xlsb error: ", "Ods error: "),
// then "I/O error: " for a file that cannot be read. It is one line of UTF-8
// text whatever names from the file it quotes (single_line_text).
Result<std::unique_ptr<WorkbookReader>> open_workbook(std::string_view path, WorkbookFormat format);

// list_sheets() of a reader that open_workbook_any opened for `path` with
// `one_pass`, its error worded as the opening's would have been.
Result<void> list_workbook_sheets(WorkbookReader& reader, std::string_view path);

// The prefix of the messages of the reader of `format` ("Xls error: ").
std::string_view workbook_error_prefix(WorkbookFormat format);

// Chooses the reader from the extension as written (xls/xla, xlsx/xlsm/xlam,
// xlsb, ods) with no fallback, or tries each in turn for any other extension;
// "Cannot detect file format" when all fail.
// With `one_pass`, a reader chosen by the extension that can read the sheets
// in one pass leaves them unlisted (see read_sheets_in_one_pass).
Result<std::unique_ptr<WorkbookReader>> open_workbook_any(std::string_view path,
                                                          bool one_pass = false);

// The text of an error value ("#Div0" style, as the workbook document shows it).
std::string_view cell_error_name(CellError e);
// The spreadsheet's own error code ("#DIV/0!" style).
std::string_view cell_error_code(CellError e);
// The error value a cell's text or cached value names: a code as
// cell_error_code gives it, or "#GETTING_DATA" (the code older writers use
// for #DATA!); nothing for any other text.
std::optional<CellError> cell_error_from_code(std::string_view code);

// The sheet kind that a package relationship type names by its last segment
// ("worksheet", "chartsheet", "xlMacrosheet", "xlIntlMacrosheet",
// "dialogsheet"); Unknown for any other.
SheetKind sheet_kind_of_relationship(std::string_view type_name);
inline bool sheet_has_cells(SheetKind k) {
  return k == SheetKind::Worksheet || k == SheetKind::Macro;
}
inline bool sheet_is_readable(SheetKind k) {
  return k != SheetKind::Module && k != SheetKind::Unknown;
}
// A sheet name inside a one-line message, in single quotes; control
// characters become spaces.
std::string quoted_sheet_name(std::string_view name);
// Why the cells of `sheet`, of a kind that is not readable, cannot be read:
// "'<name>' is a Visual Basic module" or "'<name>' is not a worksheet".
Failure unreadable_sheet(std::string_view sheet, SheetKind kind);

}  // namespace tavok
