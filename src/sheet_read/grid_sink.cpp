#include "sheet_read/grid_sink.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

namespace tavok {

GridSink::GridSink(std::string& out, std::size_t limit) : out_(&out), limit_(limit) {
  if (out.size() < limit) {
    out += '[';
  } else {
    too_large_ = true;
  }
}

void GridSink::note_bounds(std::uint32_t row, std::uint32_t col) {
  if (!any_) {
    any_ = true;
    min_row_ = max_row_ = row;
    min_col_ = col;
    return;
  }
  if (row < min_row_) {
    min_row_ = row;
    out_of_reach_ = true;
  }
  max_row_ = std::max(max_row_, row);
  min_col_ = std::min(min_col_, col);
}

bool GridSink::cell(std::uint32_t row, std::uint32_t col, const CellValue& value) {
  if (out_) return stream_cell(row, col, value);
  note_bounds(row, col);
  if (!in_reach(row)) return true;
  Entry entry{row, col, 1, {}, {}};
  if (value.kind == CellKind::Text && value.text_shared) {
    // Never a null pointer, even for an empty text: a null one marks no text.
    entry.shared = value.text.data() ? value.text : std::string_view("", 0);
  } else {
    entry.value = cell_to_json(value);
  }
  if (ordered_ && !cells_.empty()) {
    Entry& last = cells_.back();
    const std::uint64_t last_end = std::uint64_t{last.col} + last.count;  // one past its end
    if (row < last.row || (row == last.row && col < last_end)) {
      ordered_ = false;
    } else if (row == last.row && col == last_end && entry.same_value(last)) {
      ++last.count;
      return true;
    }
  }
  cells_.push_back(std::move(entry));
  if (cells_.size() >= compact_at_) compact();
  return true;
}

void GridSink::split_runs() {
  std::size_t extra = 0;
  for (const Entry& e : cells_) extra += e.count - 1;
  if (extra == 0) return;
  std::vector<Entry> single;
  single.reserve(cells_.size() + extra);
  for (Entry& e : cells_) {
    for (std::uint32_t k = 0; k < e.count; ++k)
      single.push_back(Entry{e.row, e.col + k, 1, e.value, e.shared});
  }
  cells_ = std::move(single);
}

void GridSink::compact() {
  if (!ordered_) {
    split_runs();
    std::stable_sort(cells_.begin(), cells_.end(), [](const Entry& a, const Entry& b) {
      return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    // Of the cells at one position, the last pushed wins.
    std::size_t out = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      if (out > 0 && cells_[out - 1].row == cells_[i].row && cells_[out - 1].col == cells_[i].col) {
        cells_[out - 1] = std::move(cells_[i]);
      } else {
        if (out != i) cells_[out] = std::move(cells_[i]);
        ++out;
      }
    }
    cells_.resize(out);
    ordered_ = true;
  }
  if (out_of_reach_) {
    auto first_out = std::find_if(cells_.begin(), cells_.end(),
                                  [this](const Entry& e) { return !in_reach(e.row); });
    cells_.erase(first_out, cells_.end());
    out_of_reach_ = false;
  }
  compact_at_ = std::max(kMinCompact, cells_.size() * 2);
}

bool GridSink::truncated() const {
  return any_ && static_cast<std::uint64_t>(max_row_) - min_row_ + 1 > ROW_LIMIT;
}

SheetGrid GridSink::finish() {
  compact();
  SheetGrid grid;
  if (!any_) return grid;
  grid.truncated = truncated();
  // Only positions up to each row's last held cell are filled: what lies
  // beyond would be trailing nulls, which trimming removes anyway.
  for (Entry& e : cells_) {
    const std::size_t r = e.row - min_row_;
    const std::size_t c = e.col - min_col_;
    if (grid.rows.size() <= r) grid.rows.resize(r + 1);
    GridRow& row = grid.rows[r];
    if (row.size() < c + e.count) row.resize(c + e.count);
    const JsonValue value = e.shared.data() ? JsonValue(e.shared) : std::move(e.value);
    for (std::uint32_t k = 0; k < e.count; ++k) row[c + k] = value;
  }
  cells_.clear();
  trim_grid(grid.rows);
  return grid;
}

namespace {

// Whether two cells show the same text for certain, from their values
// alone: a text only when it is one shared string of the workbook (any
// other text may live in a buffer that the reader fills again).
bool same_cell_value(const CellValue& a, const CellValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case CellKind::Integer:
      return a.integer == b.integer;
    case CellKind::Number:
      return std::bit_cast<std::uint64_t>(a.number) == std::bit_cast<std::uint64_t>(b.number);
    case CellKind::DateSerial:
      return std::bit_cast<std::uint64_t>(a.number) == std::bit_cast<std::uint64_t>(b.number) &&
             a.date1904 == b.date1904;
    case CellKind::Boolean:
      return a.boolean == b.boolean;
    case CellKind::Error:
      return a.error == b.error;
    case CellKind::Text:
      return a.text_shared && b.text_shared && a.text.data() == b.text.data() &&
             a.text.size() == b.text.size();
    default:
      return false;
  }
}

// Past this size the document gets room for its whole limit at once: only
// the pages written are ever taken, while growing by doubling took every
// size's pages anew and copied into them (a tenth of the time of a wide
// sheet whose text is tens of MiB).
constexpr std::size_t kReserveFrom = std::size_t{1} << 20;
// Beyond the limit, room for what closes the document.
constexpr std::size_t kCloseRoom = 4096;

// At most how many bytes the JSON text of an entry's value takes.
std::size_t json_bound(const JsonValue& value, std::string_view shared) {
  if (shared.data()) return 6 * shared.size() + 2;
  if (value.is_string()) return 6 * value.as_string().size() + 2;
  return 32;
}

// Exactly how many bytes it takes.
std::size_t json_size(const JsonValue& value, std::string_view shared) {
  if (shared.data()) return json_string_size(shared);
  if (value.is_string()) return json_string_size(value.as_string());
  std::string text;
  append_cell_json(text, value);
  return text.size();
}

}  // namespace

// Whether `need` more bytes fit in `out` under `limit`; makes room for them.
bool GridSink::room(std::string& out, std::size_t limit, std::size_t need) {
  if (need > limit || out.size() > limit - need) return false;
  if (out.size() + need > out.capacity() && out.size() + need > kReserveFrom && limit != SIZE_MAX &&
      out.capacity() < limit) {
    // Under a cap on address space the whole limit may not be had at once;
    // the text then grows as any string does.
    try {
      out.reserve(limit + kCloseRoom);
    } catch (const std::bad_alloc&) {
    }
  }
  return true;
}

bool GridSink::write_row(std::string& out, std::size_t limit, std::size_t begin,
                         std::size_t last_value) {
  auto fits = [&](const Entry& e, std::size_t times) {
    // The bound settles almost every cell; only near the limit is the text
    // measured.
    const std::size_t bound = json_bound(e.value, e.shared) + 1;
    if (bound <= SIZE_MAX / times && room(out, limit, bound * times)) return true;
    const std::size_t exact = json_size(e.value, e.shared) + 1;
    return exact <= SIZE_MAX / times && room(out, limit, exact * times);
  };
  const std::uint64_t r = cells_[begin].row - min_row_;
  if (!room(out, limit, 3 * (r - next_row_) + 4)) return false;
  for (; next_row_ < r; ++next_row_) out += next_row_ == 0 ? "[]" : ",[]";
  out += r == 0 ? "[" : ",[";
  std::uint64_t col = min_col_;
  for (std::size_t k = begin; k <= last_value; ++k) {
    const Entry& e = cells_[k];
    if (!room(out, limit, 5 * (e.col - col) + 1)) return false;
    for (; col < e.col; ++col) out += col == min_col_ ? "null" : ",null";
    if (!fits(e, e.count)) return false;
    // A run's text is made once and repeated.
    const std::size_t at = out.size() + (col != min_col_ ? 1 : 0);
    if (col != min_col_) out += ',';
    if (e.shared.data()) {
      append_json_string(out, e.shared);
    } else {
      append_cell_json(out, e.value);
    }
    const std::size_t len = out.size() - at;
    for (std::uint32_t n = 1; n < e.count; ++n) {
      out += ',';
      out.append(out, at, len);
    }
    col += e.count;
  }
  out += ']';
  next_row_ = r + 1;
  return true;
}

// The last entry from `begin` on, within its row, whose value is not null;
// `end` gets one past the row's entries.
std::size_t GridSink::last_value_of_row(std::size_t begin, std::size_t& end) const {
  std::size_t last_value = cells_.size();
  for (end = begin; end < cells_.size() && cells_[end].row == cells_[begin].row; ++end) {
    if (!cells_[end].is_null()) last_value = end;
  }
  return last_value;
}

bool GridSink::append_rows_json(std::string& out, std::size_t limit) {
  compact();
  if (!room(out, limit, 2)) return false;
  out += '[';
  // Rows are written once a later row with a value shows they are not
  // trailing; a row's cells stop at its last value that is not null.
  next_row_ = 0;
  std::size_t i = 0;
  while (i < cells_.size()) {
    std::size_t end;
    const std::size_t last_value = last_value_of_row(i, end);
    if (last_value != cells_.size() && !write_row(out, limit, i, last_value)) return false;
    i = end;
  }
  if (!room(out, limit, 1)) return false;
  out += ']';
  cells_.clear();
  return true;
}

bool GridSink::stream_cell(std::uint32_t row, std::uint32_t col, const CellValue& value) {
  if (any_ && !in_reach(max_row_)) {
    // Past the rows that can be shown, which is most of a long sheet: the
    // first row cannot move any more, so only the order and the last row
    // count.
    if (row < max_row_ || col < min_col_) {
      out_of_order_ = true;
      return false;
    }
    max_row_ = row;
    return true;
  }
  if (any_) {
    // Rows are written as they end, from the first cell's column on: a cell
    // before the last one, or left of the first, cannot be placed.
    const bool behind =
        row < max_row_ || (row == max_row_ && have_last_ && col < last_end_) || col < min_col_;
    if (behind) {
      out_of_order_ = true;
      return false;
    }
    if (row != max_row_ && in_reach(max_row_)) end_stream_row();
  }
  note_bounds(row, col);
  if (!in_reach(row)) return true;
  const bool continues = have_last_ && col == last_end_;
  have_last_ = true;
  last_end_ = std::uint64_t{col} + 1;
  CellValue zero;
  const CellValue* shown = &value;
  if (value.kind == CellKind::Number && value.number == 0 && continues && zero_run_) {
    zero = CellValue::make_number(run_zero_);
    shown = &zero;
  }
  note_zero_run(value, continues);
  if (too_large_) return true;
  if (cell_json_is_null(*shown)) {
    last_written_ = false;
  } else if (continues && last_written_ && same_cell_value(*shown, last_value_)) {
    if (room(*out_, limit_, last_text_size_ + 1)) {
      *out_ += ',';
      out_->append(*out_, last_text_at_, last_text_size_);
      next_col_ = std::uint64_t{col} + 1;
    } else {
      too_large_ = true;
    }
  } else {
    stream_value(row, col, *shown);
  }
  return true;
}

// Whether the cell after `value` may continue a run of zeros, and the
// zero that run shows; `continues` when `value` is next to the last cell.
void GridSink::note_zero_run(const CellValue& value, bool continues) {
  if (value.kind != CellKind::Number || value.number != 0) {
    zero_run_ = false;
  } else if (!continues || !zero_run_) {
    zero_run_ = true;
    run_zero_ = value.number;
  }
}

// The text between what is written and the value at (row, col).
void GridSink::write_before_value(std::string& out, std::uint64_t row, std::uint64_t col) {
  if (!row_open_) {
    for (; next_row_ < row; ++next_row_) out += next_row_ == 0 ? "[]" : ",[]";
    out += row == 0 ? "[" : ",[";
    next_row_ = row + 1;
    row_open_ = true;
    next_col_ = min_col_;
  }
  for (; next_col_ < col; ++next_col_) out += next_col_ == min_col_ ? "null" : ",null";
  if (col != min_col_) out += ',';
}

void GridSink::stream_value(std::uint32_t row, std::uint32_t col, const CellValue& value) {
  std::string& out = *out_;
  const std::uint64_t r = row - min_row_;
  // At most: the empty rows and the row's opening, the nulls before the
  // value and its comma, the value.
  const std::uint64_t rows_before = row_open_ ? 0 : 3 * (r - next_row_) + 2;
  const std::uint64_t nulls_before = 5 * (col - (row_open_ ? next_col_ : min_col_)) + 1;
  if (room(out, limit_, rows_before + nulls_before + cell_json_bound(value))) {
    write_before_value(out, r, col);
  } else {
    // Near the limit the text is measured, so that the refusal comes
    // exactly when the document would pass it. What comes before the value
    // is at most a few rows and a row of nulls.
    std::string before;
    write_before_value(before, r, col);
    if (!room(out, limit_, before.size() + cell_json_size(value))) {
      too_large_ = true;
      return;
    }
    out += before;
  }
  last_text_at_ = out.size();
  append_cell_value_json(out, value);
  last_text_size_ = out.size() - last_text_at_;
  last_written_ = true;
  last_value_ = value;
  next_col_ = std::uint64_t{col} + 1;
}

void GridSink::end_stream_row() {
  if (row_open_ && !too_large_) {
    if (room(*out_, limit_, 1)) {
      *out_ += ']';
    } else {
      too_large_ = true;
    }
  }
  row_open_ = false;
  have_last_ = false;
  zero_run_ = false;
  last_written_ = false;
}

GridSink::Stream GridSink::finish_stream() {
  if (out_of_order_) return Stream::OutOfOrder;
  end_stream_row();
  if (too_large_ || !room(*out_, limit_, 1)) return Stream::TooLarge;
  *out_ += ']';
  return Stream::Written;
}

}  // namespace tavok
