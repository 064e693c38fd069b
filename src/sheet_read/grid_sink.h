// Collects one sheet's cells into its grid with memory bounded by what the
// document can show. The grid's top and left edges depend on every cell of
// the sheet, so the bounds of the whole used range are tracked over every
// cell, while values are kept only for rows that can still fall within the
// first ROW_LIMIT rows of the range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/workbook.h"
#include "json/json_value.h"
#include "sheet_read/grid.h"

namespace tavok {

struct SheetGrid {
  Grid rows;  // trimmed
  bool truncated = false;
};

class GridSink : public CellSink {
 public:
  // Holds the cells until the rows are asked for.
  GridSink() = default;
  // Writes the rows into `out` as the JSON text of "rows" while the cells
  // come, so that a wide sheet costs its text alone. That
  // takes cells in row-major order whose first one is in the range's first
  // column, as files almost always store them; any other order stops the
  // reading (finish_stream says so), and the sheet is then read again into
  // a sink that holds its cells. `out` must not be touched until
  // finish_stream().
  GridSink(std::string& out, std::size_t limit);

  // Cells may come in any order; a later cell at a position replaces an
  // earlier one. Asks for more until a streaming sink meets a cell out of
  // order: the range's bounds need every cell.
  bool cell(std::uint32_t row, std::uint32_t col, const CellValue& value) override;

  enum class Stream { Written, TooLarge, OutOfOrder };
  // Streaming: ends the text of "rows" in `out`. TooLarge when it would have
  // passed the limit; OutOfOrder when the cells did not come in order (the
  // text in `out` is then incomplete).
  Stream finish_stream();

  // True when the used range is taller than ROW_LIMIT rows.
  bool truncated() const;

  // The grid that walking the whole used range gives: at most ROW_LIMIT
  // rows from its first row, from its first column on, trimmed.
  SheetGrid finish();

  // The same grid as finish() gives, appended to `out` as the JSON text of
  // "rows" without building the tree: a sheet whose rows have their last
  // values far to the right costs only its text. False, with `out` holding
  // part of the text, when `out` would pass `limit` bytes: checked before
  // each cell is written, so the memory is never spent. Once `out` is
  // large it is given room for `limit` bytes at once, so that it is never
  // copied as it grows.
  bool append_rows_json(std::string& out, std::size_t limit);
  void append_rows_json(std::string& out) { append_rows_json(out, SIZE_MAX); }

  // Entries currently held (for checking the memory bound): a run of equal
  // values in one row is one entry.
  std::size_t held_cells() const { return cells_.size(); }

 private:
  // `count` equal values from (row, col) rightwards. A cell that continues
  // the last entry with the same value extends it, so a value that a file
  // repeats across whole rows (an OpenDocument repeat over the sheet) costs
  // one entry per row, not one per cell.
  // A shared string of the workbook is kept by reference (in `shared`,
  // with `value` null), so a long text that fills many cells is held once.
  struct Entry {
    std::uint32_t row, col;
    std::uint32_t count;
    JsonValue value;
    std::string_view shared;
    bool is_null() const { return value.is_null() && shared.data() == nullptr; }
    bool same_value(const Entry& other) const {
      if (shared.data() || other.shared.data()) {
        return shared.data() == other.shared.data() && shared.size() == other.shared.size();
      }
      return value == other.value;
    }
  };
  // Splits every run into single cells (before sorting cells that came out
  // of order; runs only form from cells in order).
  void split_runs();
  // Sorts and deduplicates the held cells when they came out of order, and
  // drops rows that a smaller first row has put out of reach.
  void compact();
  bool in_reach(std::uint32_t row) const {
    return static_cast<std::uint64_t>(row) < static_cast<std::uint64_t>(min_row_) + ROW_LIMIT;
  }

  // Streaming: each cell's text goes straight into `out_`, after the empty
  // rows, the row's opening and the nulls before it; nulls are written only
  // once a value follows them, so trailing ones never are.
  bool stream_cell(std::uint32_t row, std::uint32_t col, const CellValue& value);
  void stream_value(std::uint32_t row, std::uint32_t col, const CellValue& value);
  void note_zero_run(const CellValue& value, bool continues);
  void write_before_value(std::string& out, std::uint64_t row, std::uint64_t col);
  void end_stream_row();
  void note_bounds(std::uint32_t row, std::uint32_t col);
  // Writes the row of entries begin..last_value (its last one that is not
  // null), after the empty rows before it; false when it would pass `limit`.
  bool write_row(std::string& out, std::size_t limit, std::size_t begin, std::size_t last_value);
  std::size_t last_value_of_row(std::size_t begin, std::size_t& end) const;
  static bool room(std::string& out, std::size_t limit, std::size_t need);

  std::vector<Entry> cells_;
  std::string* out_ = nullptr;  // streaming into this text
  std::size_t limit_ = SIZE_MAX;
  bool out_of_order_ = false, too_large_ = false;
  std::uint64_t next_row_ = 0;  // the first row (relative) not yet written
  // Streaming: the open row of `out_` (its '[' written) and the column
  // after its last value written; the column after the last cell of the
  // current row that is in reach (cells left of it are out of order).
  bool row_open_ = false;
  std::uint64_t next_col_ = 0;
  bool have_last_ = false;
  std::uint64_t last_end_ = 0;
  // Held cells form runs of equal values, and JSON numbers compare equal
  // across the sign of zero: a zero that continues a run of zeros shows
  // with the sign of the run's first. Streaming keeps that: the first zero
  // of the run that the last cell ended, if it did.
  bool zero_run_ = false;
  double run_zero_ = 0;
  // The value just written and where its text is in `out_`, when it is the
  // last cell: a value repeated along a row (an OpenDocument repeat) copies
  // that text instead of making it again.
  bool last_written_ = false;
  CellValue last_value_;
  std::size_t last_text_at_ = 0, last_text_size_ = 0;
  bool any_ = false;
  std::uint32_t min_row_ = 0, max_row_ = 0, min_col_ = 0;
  bool ordered_ = true;        // held cells strictly ascending by (row, col)
  bool out_of_reach_ = false;  // some held rows may be out of reach
  std::size_t compact_at_ = kMinCompact;
  static constexpr std::size_t kMinCompact = 4096;
};

}  // namespace tavok
