// One workbook saved as .xlsx, .xlsb and .ods (tests/fixtures/make_same.py):
// the readers give the same values where the formats store the same kinds.
// Integers and floats count as equal numbers; a date stored as an ISO text
// (OpenDocument) equals the serial of the same moment.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/workbook.h"
#include "support/cells.h"
#include "support/run_tool.h"

namespace tavok::test {
namespace {

// Days from 1899-12-30 to the civil date y-m-d.
long days_since_1899_12_30(long y, long m, long d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

class Normalized final : public CellSink {
 public:
  bool cell(std::uint32_t row, std::uint32_t col, const CellValue& v) override {
    char buf[64];
    std::string text;
    switch (v.kind) {
      case CellKind::Integer:
        std::snprintf(buf, sizeof buf, "n:%.17g", static_cast<double>(v.integer));
        text = buf;
        break;
      case CellKind::Number:
        std::snprintf(buf, sizeof buf, "n:%.17g", v.number);
        text = buf;
        break;
      case CellKind::DateSerial:
        std::snprintf(buf, sizeof buf, "d:%.17g", v.number + (v.date1904 ? 1462 : 0));
        text = buf;
        break;
      case CellKind::IsoDateTime: {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        std::string iso(v.text);
        std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
        double serial = days_since_1899_12_30(y, mo, d) + (h * 3600 + mi * 60 + s) / 86400.0;
        std::snprintf(buf, sizeof buf, "d:%.17g", serial);
        text = buf;
        break;
      }
      default:
        text = value_text(v);
    }
    cells.push_back(cell_ref(row, col) + " " + text);
    return true;
  }
  std::vector<std::string> cells;
};

std::vector<std::pair<std::string, std::vector<std::string>>> read_all(const std::string& file) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  auto wb = open_workbook_any(fixture("same/" + file));
  EXPECT_TRUE(wb.ok()) << file << ": " << (wb ? "" : wb.error());
  if (!wb) return out;
  for (std::size_t i = 0; i < (*wb)->sheet_names().size(); ++i) {
    Normalized n;
    EXPECT_TRUE((*wb)->read_sheet(i, n).ok()) << file << " sheet " << i;
    out.emplace_back((*wb)->sheet_names()[i], n.cells);
  }
  return out;
}

TEST(SameWorkbook, XlsbAndOdsAgreeWithXlsx) {
  auto xlsx = read_all("book.xlsx");
  ASSERT_EQ(xlsx.size(), 3u);
  EXPECT_EQ(read_all("book.xlsb"), xlsx);
  auto ods = read_all("book.ods");
  ASSERT_EQ(ods.size(), 3u);
  // LibreOffice keeps its own error for SQRT(-1) in .ods ("Err:502", which
  // has no spreadsheet code) and writes #VALUE! for it in the other formats.
  for (auto* book : {&xlsx, &ods}) {
    auto& mixed = (*book)[0].second;
    for (auto& c : mixed) {
      if (c.rfind("E3 ", 0) == 0) c = "E3 (LibreOffice error)";
    }
  }
  EXPECT_EQ(ods, xlsx);
}

}  // namespace
}  // namespace tavok::test
