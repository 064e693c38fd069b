// Reads one table of an OpenDocument spreadsheet's content.xml with the XML
// reader and reports its cells to a sink.
//
// Rows and cells carry repeat counts (number-rows-repeated,
// number-columns-repeated), which writers use to cover the whole sheet with
// a handful of elements. Empty repeats only move the position. A repeated
// value is reported for the positions it covers, within the largest sheet
// (1048576 rows by 16384 columns) and with a bound on the work; see
// TableReader::emit_row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/ods_vocabulary.h"
#include "formats/workbook.h"
#include "formats/xml_pull.h"

namespace tavok::ods {

// A cell's office:value-type.
enum class ValueType { None, Float, Boolean, Date, Time, String, Other };

// A value as kept for a row: its kind and payload, text in the row's store.
struct StoredValue {
  CellKind kind = CellKind::Empty;
  double number = 0;
  bool boolean = false;
  CellError error = CellError::Div0;
  std::size_t text_begin = 0, text_size = 0;
};

// Consecutive positions of a row holding the same value.
struct Run {
  std::uint32_t col;
  std::uint32_t count;
  StoredValue value;
};

// Reads one table, from just after its start tag to its end tag, and reports
// its cells to a sink.
class TableReader {
 public:
  TableReader(XmlPullReader& xml, NameKinds& names, CellSink& sink)
      : xml_(xml), names_(names), sink_(sink) {}

  // Ok when the table was read to its end tag or the sink asked to stop
  // (stopped() then tells which).
  Result<void> run();
  bool stopped() const { return stopped_; }

 private:
  void start_element(bool empty);
  void start_in_paragraph(El kind, bool empty);  // an element inside a paragraph of a cell
  void end_element();                            // the element at depth_ ends
  void start_cell(const std::vector<XmlAttribute>& attrs);
  void finish_cell();
  bool typed_value(StoredValue& v);
  void start_row(const std::vector<XmlAttribute>& attrs);
  void finish_row();
  bool emit_row();
  bool send(std::uint32_t row, const Run& run, std::uint32_t first, std::uint32_t count);
  void keep_text(StoredValue& v, CellKind kind, std::string_view t);
  bool plain_allowed() const;
  void read_plain();
  const char* plain_start(const char* p, const char* end, El kind, std::string_view& name,
                          bool& empty);
  const char* plain_cell(const char* p, const char* end);
  const char* plain_row(const char* p, const char* end);

  XmlPullReader& xml_;
  NameKinds& names_;
  CellSink& sink_;
  bool stopped_ = false;

  // Open elements below the table's start tag, and the depths of those that
  // declare namespaces.
  std::size_t depth_ = 0;
  std::vector<std::size_t> declaring_;
  // Depths (the depth_ inside them) of the open row, cell, paragraph and of
  // a subtree whose text is left out; 0 when none is open.
  std::size_t row_depth_ = 0, cell_depth_ = 0, para_depth_ = 0, skip_depth_ = 0;

  // Position and work so far.
  std::uint64_t row_ = 0;  // index of the current (or next) row; may pass kMaxSheetRows
  std::uint64_t col_ = 0;
  std::optional<std::uint64_t> top_;  // first row that reported a cell
  std::uint64_t reported_ = 0;

  // The current row.
  std::uint32_t row_repeat_ = 1;
  std::vector<Run> runs_;
  std::string texts_;

  // The current cell.
  std::uint32_t col_repeat_ = 1;
  ValueType type_ = ValueType::None;
  bool error_type_ = false;  // calcext:value-type="error"
  std::string value_;        // the attribute that the value type names, resolved
  bool has_value_ = false;
  bool has_string_value_ = false;
  bool has_formula_ = false;
  bool want_text_ = true;  // whether the paragraphs can give the value
  std::string text_;       // the paragraphs joined by line feeds
  bool has_paragraph_ = false;
  std::size_t spaced_ = 0;  // spaces added by text:s in the current row
  std::string scratch_;
  // The attributes of a tag read straight from the buffer.
  std::vector<XmlAttribute> plain_attrs_;
};

}  // namespace tavok::ods
