// The grid of one sheet as the workbook document shows it: cell values as
// JSON, date serials as text, at most ROW_LIMIT rows, trimmed at the right
// and at the bottom.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/workbook.h"
#include "json/json_value.h"

namespace tavok {

// The most rows of one sheet that reach the document.
inline constexpr std::size_t ROW_LIMIT = 2000;

using GridRow = std::vector<JsonValue>;
using Grid = std::vector<GridRow>;

// A cell as the document shows it: numbers that are not finite become null,
// date serials their date text (or the number when there is no such date),
// errors their "#Div0" style text.
JsonValue cell_to_json(const CellValue& cell);

// The serial as "YYYY-MM-DD HH:MM" (midnight shows the date alone), counted
// from 1899-12-30, or from 1904-01-01 when `date1904`; nothing when the
// serial has no date within the years -262143 to 262142.
std::optional<std::string> excel_serial_to_text(double serial, bool date1904);

// The longest text excel_serial_to_text gives ("-262143-12-31 23:59").
inline constexpr std::size_t kSerialTextMax = 20;
// The same text written to `out` (at least kSerialTextMax bytes); returns
// its length, 0 when there is no date.
std::size_t excel_serial_to_chars(double serial, bool date1904, char* out);

// Drops trailing nulls from every row, then trailing empty rows.
void trim_grid(Grid& grid);

// Appends the JSON text of one cell value (a scalar).
void append_cell_json(std::string& out, const JsonValue& value);

// The same text for a cell without making its value: what
// append_cell_json(out, cell_to_json(cell)) appends. A sheet written as its
// cells come spends no allocation on a cell this way.
void append_cell_value_json(std::string& out, const CellValue& cell);
// Whether cell_to_json gives null for the cell.
bool cell_json_is_null(const CellValue& cell);
// At most how many bytes append_cell_value_json appends, and exactly how
// many (which takes a pass over a text).
std::size_t cell_json_bound(const CellValue& cell);
std::size_t cell_json_size(const CellValue& cell);

// A sheet object of the document: "name", "rows", "truncated".
JsonValue make_sheet_json(std::string_view name, Grid rows, bool truncated);

}  // namespace tavok
