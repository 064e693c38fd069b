// The workbook document's records: what sheet-read writes and sheet-write
// reads back.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.h"
#include "json/cell_rows.h"
#include "json/json_read.h"
#include "json/json_value.h"

namespace tavok {

struct Sheet {
  std::string name;
  // Rows top to bottom, each row's cells left to right. Cells are scalars as
  // sheet-read writes them; a request may hold any value.
  CellRows rows;
  bool truncated = false;
};

struct Book {
  std::vector<Sheet> sheets;
};

template <>
struct JsonRecord<Sheet> {
  static constexpr std::string_view name = "struct Sheet";
  static constexpr std::string_view length_text = "struct Sheet with 3 elements";
  static constexpr auto fields =
      std::tuple{required("name", &Sheet::name), required("rows", &Sheet::rows),
                 defaulted("truncated", &Sheet::truncated)};
};

template <>
struct JsonRecord<Book> {
  static constexpr std::string_view name = "struct Book";
  static constexpr std::string_view length_text = "struct Book with 1 element";
  static constexpr auto fields = std::tuple{required("sheets", &Book::sheets)};
};

// Reads a write request: "sheets" required; a sheet's "name" and "rows"
// required, "truncated" false when absent; other keys skipped; array forms
// [sheets] and [name, rows, truncated?]. The error is the JSON reader's
// description with its position, without any prefix.
Result<Book> read_book(std::string_view text);

// {"name":...,"rows":[[...],...],"truncated":...}; the rows are moved in.
JsonValue sheet_to_json(Sheet sheet);

// {"sheets":[...]}; a caller adds the "readOnly" or "saveAs" mark with
// JsonValue::set.
JsonValue book_to_json(Book book);

}  // namespace tavok
