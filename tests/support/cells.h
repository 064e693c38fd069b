// Collects what a workbook reader reports, as short texts that tests can
// compare: "B3 n:2.5", "A1 t:text", "C1 d1904:0", "D2 e:#NA". One wording
// for every reader's tests, so that a value means the same text everywhere.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "formats/workbook.h"

namespace tavok::test {

// "A1" style, for any row and column a reader may report.
inline std::string cell_ref(std::uint32_t row, std::uint32_t col) {
  std::string letters;
  for (std::uint64_t c = std::uint64_t{col} + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(std::uint64_t{row} + 1);
}

// The shortest text that reads back as exactly `d`.
inline std::string number_text(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// The value as the reader reported it, kind and all: "i:", "n:", "t:", "b:",
// "d:" / "d1904:" (a date serial), "dur:" / "dur1904:", "iso:", "isodur:",
// "e:".
inline std::string value_text(const CellValue& v) {
  switch (v.kind) {
    case CellKind::Integer:
      return "i:" + std::to_string(v.integer);
    case CellKind::Number:
      return "n:" + number_text(v.number);
    case CellKind::Text:
      return "t:" + std::string(v.text);
    case CellKind::Boolean:
      return v.boolean ? "b:true" : "b:false";
    case CellKind::DateSerial:
      return std::string(v.duration ? "dur" : "d") + (v.date1904 ? "1904:" : ":") +
             number_text(v.number);
    case CellKind::IsoDateTime:
      return "iso:" + std::string(v.text);
    case CellKind::IsoDuration:
      return "isodur:" + std::string(v.text);
    case CellKind::Error:
      return "e:" + std::string(cell_error_name(v.error));
    case CellKind::Empty:
      break;
  }
  return "empty";
}

// Days from 1899-12-30 to the civil date y-m-d.
inline long days_since_1899_12_30(long y, long m, long d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

// The value as the same workbook gives it in any format: integers and
// floats are equal numbers ("n:"), and a date-time is the serial of the
// moment in the 1900 system ("d:") whether the format stored a serial of
// either system or an ISO text.
inline std::string comparable_text(const CellValue& v) {
  switch (v.kind) {
    case CellKind::Integer:
      return "n:" + number_text(static_cast<double>(v.integer));
    case CellKind::DateSerial:
      if (v.duration) break;
      return "d:" + number_text(v.number + (v.date1904 ? 1462 : 0));
    case CellKind::IsoDateTime: {
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
      std::string iso(v.text);
      std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
      return "d:" + number_text(static_cast<double>(days_since_1899_12_30(y, mo, d)) +
                                (h * 3600 + mi * 60 + s) / 86400.0);
    }
    default:
      break;
  }
  return value_text(v);
}

enum class Wording { AsReported, Comparable };

// Keeps the first `keep` cells in arrival order ("A1 t:x") and by position
// (the last value given for a position wins), and the count and extent of
// all of them. Stops the read after `stop_after` cells.
class CellCollector final : public CellSink {
 public:
  explicit CellCollector(std::size_t stop_after = SIZE_MAX, Wording wording = Wording::AsReported)
      : stop_after_(stop_after), wording_(wording) {}
  bool cell(std::uint32_t row, std::uint32_t col, const CellValue& v) override {
    ++count;
    if (cells.size() < keep) {
      std::string text = wording_ == Wording::Comparable ? comparable_text(v) : value_text(v);
      cells.push_back(cell_ref(row, col) + " " + text);
      at[{row, col}] = std::move(text);
    }
    if (row < min_row) min_row = row;
    if (row > max_row || count == 1) max_row = row;
    if (col < min_col) min_col = col;
    if (col > max_col || count == 1) max_col = col;
    return count < stop_after_;
  }

  std::vector<std::string> cells;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> at;
  std::size_t keep = 100000;
  std::uint64_t count = 0;
  std::uint32_t min_row = UINT32_MAX, max_row = 0, min_col = UINT32_MAX, max_col = 0;

 private:
  std::size_t stop_after_;
  Wording wording_;
};

// Every sheet of an open workbook: its cells, or the reader's error when it
// cannot give them.
struct SheetDump {
  std::string name;
  std::vector<std::string> cells;
  std::string error;
  bool operator==(const SheetDump&) const = default;
};

// How a failed comparison shows a sheet.
inline void PrintTo(const SheetDump& s, std::ostream* os) {
  *os << "{" << s.name;
  if (!s.error.empty()) *os << " (" << s.error << ")";
  for (const std::string& c : s.cells) *os << ", \"" << c << "\"";
  *os << "}";
}

inline std::vector<SheetDump> dump_workbook(WorkbookReader& wb,
                                            Wording wording = Wording::AsReported) {
  std::vector<SheetDump> out;
  for (std::size_t i = 0; i < wb.sheet_names().size(); ++i) {
    CellCollector c(SIZE_MAX, wording);
    auto r = wb.read_sheet(i, c);
    out.push_back({wb.sheet_names()[i], c.cells, r ? std::string() : r.error()});
  }
  return out;
}

}  // namespace tavok::test
