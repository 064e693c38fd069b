/*
 * Parses a write request's text into a Book, and turns a sheet or a whole book into a JSON tree by
 * expanding each compactly stored cell into a JsonValue.
 */
#include "json/book.h"

#include <utility>

namespace tavok {

Result<Book> read_book(std::string_view text) {
  return from_json_text<Book>(text);
}

JsonValue sheet_to_json(Sheet sheet) {
  JsonValue::Array rows;
  rows.reserve(sheet.rows.size());
  for (CellRows::Row row : sheet.rows) rows.emplace_back(row.values());
  // Members already in byte order of their keys.
  JsonValue::Object members;
  members.reserve(3);
  members.emplace_back("name", JsonValue(std::move(sheet.name)));
  members.emplace_back("rows", JsonValue(std::move(rows)));
  members.emplace_back("truncated", JsonValue(sheet.truncated));
  return JsonValue(std::move(members));
}

JsonValue book_to_json(Book book) {
  JsonValue::Array sheets;
  sheets.reserve(book.sheets.size());
  // Each sheet is moved into the call, so its compact rows are freed before the next sheet is
  // expanded.
  for (auto& sheet : book.sheets) sheets.push_back(sheet_to_json(std::move(sheet)));
  JsonValue doc = JsonValue::object();
  doc.set("sheets", JsonValue(std::move(sheets)));
  return doc;
}

}  // namespace tavok
