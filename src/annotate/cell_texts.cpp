// Cell texts of a workbook for matching quotes: every non-empty cell of every
// sheet, labelled Sheet!B7, in sheet order and row-major order.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "annotate/passages.h"
#include "formats/cell_ref.h"

namespace tavok {

namespace {

// Shortest digits that read back as the same double, always positional:
// 3.0 is "3", 1e21 is "1000000000000000000000", 1.2345678901234568e20 is
// "123456789012345680000".
std::string number_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  // digits d1 d2 ... dn stand for d1.d2...dn x 10^exp.
  const long point = static_cast<long>(exp) + 1;  // digits before the decimal point
  const long n = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
  return out;
}

struct Entry {
  std::uint32_t row, col;
  std::string text;
};

bool before(const Entry& a, const Entry& b) {
  return a.row != b.row ? a.row < b.row : a.col < b.col;
}

// Collects one sheet's cells. While they arrive in row-major order the sink
// can stop as soon as a row ends with the bound reached; once a cell has come
// out of order, it reads the sheet to its end and sorts, since a later cell
// may still belong to an earlier row.
class SheetSink : public CellSink {
 public:
  explicit SheetSink(std::size_t already) : already_(already) {}

  bool cell(std::uint32_t row, std::uint32_t col, const CellValue& value) override {
    if (value.kind == CellKind::Empty) return true;
    if (in_order_ && !entries_.empty()) {
      const Entry& last = entries_.back();
      if (row > last.row && already_ + entries_.size() >= kCellTextLimit) {
        return false;  // the previous row ended with the list full
      }
      if (!(last.row < row || (last.row == row && last.col < col))) in_order_ = false;
    }
    entries_.push_back(Entry{row, col, cell_passage_text(value)});
    return true;
  }

  // The entries in row-major order; of two reports of one cell the later
  // one holds.
  std::vector<Entry> take() {
    if (!in_order_) {
      std::stable_sort(entries_.begin(), entries_.end(), before);
      std::size_t kept = 0;
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i + 1 < entries_.size() && !before(entries_[i], entries_[i + 1])) continue;
        if (kept != i) entries_[kept] = std::move(entries_[i]);
        ++kept;
      }
      entries_.resize(kept);
    }
    return std::move(entries_);
  }

 private:
  std::size_t already_;
  bool in_order_ = true;
  std::vector<Entry> entries_;
};

}  // namespace

std::string cell_passage_text(const CellValue& value) {
  switch (value.kind) {
    case CellKind::Text:
    case CellKind::IsoDateTime:
    case CellKind::IsoDuration:
      return std::string(value.text);
    case CellKind::Integer:
      return std::to_string(value.integer);
    case CellKind::Number:
    case CellKind::DateSerial:
      return number_text(value.number);
    case CellKind::Boolean:
      return value.boolean ? "true" : "false";
    case CellKind::Error:
      return std::string(cell_error_code(value.error));
    case CellKind::Empty:
      break;
  }
  return {};
}

std::vector<CellText> read_cell_texts(WorkbookReader& workbook) {
  std::vector<CellText> cells;
  const std::vector<std::string>& names = workbook.sheet_names();
  for (std::size_t s = 0; s < names.size(); ++s) {
    SheetSink sink(cells.size());
    if (!workbook.read_sheet(s, sink)) continue;  // an unreadable sheet is left out
    std::vector<Entry> entries = sink.take();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The bound is looked at when a row ends.
      if (i > 0 && entries[i].row != entries[i - 1].row && cells.size() >= kCellTextLimit) {
        return cells;
      }
      Entry& e = entries[i];
      std::string label;
      label.reserve(names[s].size() + 1 + 7 + 10);
      label += names[s];
      label += '!';
      label += column_letters(std::uint64_t{e.col} + 1);
      char digits[24];
      auto end = std::to_chars(digits, digits + sizeof digits, std::uint64_t{e.row} + 1).ptr;
      label.append(digits, end);
      cells.push_back(CellText{std::move(label), std::move(e.text)});
    }
    if (cells.size() >= kCellTextLimit) break;
  }
  return cells;
}

}  // namespace tavok
