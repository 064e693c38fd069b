#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/workbook.h"
#include "support/cells.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

using test::fixture;

using test::CellCollector;
using Cells = std::vector<std::string>;

std::unique_ptr<WorkbookReader> open_ok(const std::string& name) {
  auto r = open_workbook(fixture("xlsx/" + name), WorkbookFormat::OfficeOpenXml);
  EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(*r) : nullptr;
}

Cells read_all(WorkbookReader& wb, std::size_t index) {
  CellCollector sink;
  auto r = wb.read_sheet(index, sink);
  EXPECT_TRUE(r.ok()) << r.error();
  return sink.cells;
}

std::string sheet_error(WorkbookReader& wb, std::size_t index) {
  CellCollector sink;
  auto r = wb.read_sheet(index, sink);
  EXPECT_FALSE(r.ok());
  return r.ok() ? std::string() : r.error();
}

TEST(XlsxReader, SheetListInWorkbookOrder) {
  auto wb = open_ok("values.xlsx");
  ASSERT_TRUE(wb);
  EXPECT_EQ(wb->sheet_names(),
            (std::vector<std::string>{"Values", "Errors & codes", "Chart", "Empty"}));
}

TEST(XlsxReader, EveryKindOfValue) {
  auto wb = open_ok("values.xlsx");
  ASSERT_TRUE(wb);
  EXPECT_EQ(read_all(*wb, 0), (Cells{
                                  // shared strings: plain, rich runs, phonetic runs left out,
                                  // _xHHHH_ escapes, empty, entities, a piece with an
                                  // unresolvable reference dropped, escaped surrogates
                                  "A1 t:plain",
                                  "B1 t:rich text",
                                  "C1 t:漢字",
                                  "D1 t:line1\r\nline2",
                                  "E1 t:_x0041_ and A",
                                  "F1 t:",
                                  "G1 t:a <b> & ☺",
                                  "H1 t:",
                                  "I1 t:😀",
                                  // numbers, booleans, formula text, inline strings, ISO date
                                  "A2 n:42",
                                  "B2 n:2.5",
                                  "C2 n:-0.001",
                                  "D2 b:true",
                                  "E2 b:false",
                                  "F2 t:formula text",
                                  "G2 t:inline",
                                  "H2 t:inline",
                                  "I2 iso:2023-03-15T12:00:00",
                                  // number formats: built-in date, custom date, custom
                                  // elapsed, quoted d (plain), built-in 46 elapsed,
                                  // bracketed colour (plain), style out of range (plain);
                                  // cells without a value are not reported
                                  "A3 d:45000",
                                  "B3 d:45000.5",
                                  "C3 dur:1.5",
                                  "D3 n:7",
                                  "E3 dur:0.25",
                                  "F3 n:3",
                                  "G3 n:5",
                                  "A5 t:x\ry",
                              }));
}

// Cells in the plain form are read straight from the buffer, the others
// through the XML events; a comment before each cell sends every one
// through the events. Both readings must give the same cells, with and
// without a prefix, and stop at the same cell.
TEST(XlsxReader, PlainCellsReadAsTheEventsDo) {
  auto wb = open_ok("plain_cells.xlsx");
  ASSERT_TRUE(wb);
  for (std::size_t sheet : {0, 2}) {
    Cells direct = read_all(*wb, sheet);
    EXPECT_EQ(direct, read_all(*wb, sheet + 1)) << sheet;
    EXPECT_GE(direct.size(), 30u);
    for (std::size_t stop = 1; stop <= direct.size(); ++stop) {
      CellCollector a(stop), b(stop);
      ASSERT_TRUE(wb->read_sheet(sheet, a).ok());
      ASSERT_TRUE(wb->read_sheet(sheet + 1, b).ok());
      ASSERT_EQ(a.cells, b.cells) << stop;
    }
  }
  EXPECT_EQ(read_all(*wb, 0), read_all(*wb, 2));
}

// The same for the entries of the shared-string table.
TEST(XlsxReader, PlainSharedStringsReadAsTheEventsDo) {
  auto plain = open_ok("plain_strings.xlsx");
  auto events = open_ok("plain_strings_events.xlsx");
  ASSERT_TRUE(plain && events);
  Cells cells = read_all(*plain, 0);
  EXPECT_EQ(cells, read_all(*events, 0));
  EXPECT_EQ(cells.size(), 19u);
}

TEST(XlsxReader, ErrorCodes) {
  auto wb = open_ok("values.xlsx");
  ASSERT_TRUE(wb);
  EXPECT_EQ(read_all(*wb, 1),
            (Cells{"A1 e:#Div0", "B1 e:#NA", "C1 e:#Name", "D1 e:#Null", "E1 e:#Num", "F1 e:#Ref",
                   "G1 e:#Value", "H1 e:#GettingData", "I1 t:#SPILL!"}));
}

TEST(XlsxReader, ChartSheetAndEmptySheet) {
  auto wb = open_ok("values.xlsx");
  ASSERT_TRUE(wb);
  EXPECT_EQ(read_all(*wb, 2), Cells{});  // a chart sheet holds no cells
  EXPECT_EQ(read_all(*wb, 3), Cells{});
  EXPECT_EQ(sheet_error(*wb, 4), "there is no sheet 5");
}

TEST(XlsxReader, SinkCanStopReading) {
  auto wb = open_ok("values.xlsx");
  ASSERT_TRUE(wb);
  CellCollector sink(2);
  EXPECT_TRUE(wb->read_sheet(0, sink).ok());
  EXPECT_EQ(sink.cells, (Cells{"A1 t:plain", "B1 t:rich text"}));
}

TEST(XlsxReader, LayoutAndReferences) {
  auto wb = open_ok("layout.xlsx");
  ASSERT_TRUE(wb);
  EXPECT_EQ(read_all(*wb, 0), Cells{"C3 t:only"});
  // Rows and cells without r follow the previous ones; $-anchored and
  // unreadable references too.
  EXPECT_EQ(read_all(*wb, 1),
            (Cells{"A1 n:1", "B1 n:2", "B4 n:3", "C4 n:4", "A5 n:5", "C9 n:6", "D9 n:7"}));
  // Elements of another namespace are not cells.
  EXPECT_EQ(read_all(*wb, 2), (Cells{"A1 n:1", "A3 n:3"}));
  // A DOCTYPE's entities are not expanded: that piece is dropped. CDATA is
  // text.
  EXPECT_EQ(read_all(*wb, 3), (Cells{"A1 t:", "B1 t:keepx&y", "C1 t:<cdata>"}));
}

TEST(XlsxReader, DateSystems) {
  auto wb1904 = open_ok("date1904.xlsx");
  ASSERT_TRUE(wb1904);
  EXPECT_EQ(read_all(*wb1904, 0), (Cells{"A1 d1904:0", "B1 d1904:1.25"}));
  auto strict = open_ok("strict.xlsx");
  ASSERT_TRUE(strict);
  EXPECT_EQ(strict->sheet_names(), std::vector<std::string>{"Strict"});
  EXPECT_EQ(read_all(*strict, 0), (Cells{"A1 t:strict", "B1 d1904:0", "C1 n:12.5"}));
}

TEST(XlsxReader, WorkbookFoundThroughRelationships) {
  auto wb = open_ok("moved.xlsx");
  ASSERT_TRUE(wb);
  EXPECT_EQ(wb->sheet_names(), std::vector<std::string>{"Moved"});
  EXPECT_EQ(read_all(*wb, 0), Cells{"B2 t:moved"});
  // Without package relationships, the usual place is taken.
  auto bare = open_ok("no_rels.xlsx");
  ASSERT_TRUE(bare);
  EXPECT_EQ(read_all(*bare, 0), Cells{"A1 n:1"});
}

TEST(XlsxReader, IndependentWriters) {
  auto wb = open_ok("openpyxl.xlsx");
  ASSERT_TRUE(wb);
  EXPECT_EQ(wb->sheet_names(), (std::vector<std::string>{"Written", "Second"}));
  // openpyxl writes formulas without a cached value: G1 has none.
  EXPECT_EQ(read_all(*wb, 0),
            (Cells{"A1 t:text", "B1 n:42", "C1 n:2.5", "D1 b:true", "E1 d:45000.5", "F1 d:45351",
                   "A3 t:after gap", "C4 t:ümlaut & <tag>"}));
  EXPECT_EQ(read_all(*wb, 1), Cells{"B2 t:b2"});
  auto lo = open_ok("soffice.xlsx");
  ASSERT_TRUE(lo);
  EXPECT_EQ(read_all(*lo, 0),
            (Cells{"A1 t:name", "B1 t:count", "C1 t:price", "D1 t:when", "A2 t:alpha", "B2 n:3",
                   "C2 n:1.25", "D2 d:45000", "A3 t:beta", "C3 n:7"}));
}

TEST(XlsxReader, DamagedSheetsFailAlone) {
  auto wb = open_ok("bomb.xlsx");
  ASSERT_TRUE(wb);
  EXPECT_EQ(sheet_error(*wb, 0),
            "ZIP member xl/worksheets/sheet1.xml declares 5368709120 bytes "
            "uncompressed, more than the 4 GiB allowed");
  EXPECT_EQ(sheet_error(*wb, 1),
            "ZIP member xl/worksheets/sheet2.xml inflates past its declared size of "
            "1000 bytes");
  EXPECT_EQ(sheet_error(*wb, 2).rfind(
                "ZIP member xl/worksheets/sheet3.xml holds corrupt compressed data", 0),
            0u);
  EXPECT_EQ(read_all(*wb, 3), Cells{"A1 n:1"});

  auto parts = open_ok("missing_parts.xlsx");
  ASSERT_TRUE(parts);
  EXPECT_EQ(sheet_error(*parts, 0), "sheet 'NoRel' has no part in the package");
  EXPECT_EQ(sheet_error(*parts, 1), "sheet 'NoPart': its part xl/worksheets/gone.xml is missing");
  EXPECT_EQ(read_all(*parts, 2), Cells{"A1 n:1"});

  auto xml = open_ok("xml_error.xlsx");
  ASSERT_TRUE(xml);
  EXPECT_EQ(sheet_error(*xml, 0),
            "XML error in xl/worksheets/sheet1.xml: mismatched end tag </row> "
            "(expected </c>) at byte 173");
  EXPECT_EQ(read_all(*xml, 1), Cells{"A1 n:1"});
}

TEST(XlsxReader, OpenFailures) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"missing.xlsx", "Xlsx error: I/O error: No such file or directory (os error 2)"},
      {"notzip.xlsx", "Xlsx error: not a ZIP archive (no central directory found)"},
      {"truncated.xlsx", "Xlsx error: not a ZIP archive (no central directory found)"},
      {"encrypted.xlsx", "Xlsx error: the workbook is password protected"},
      {"bomb_workbook.xlsx",
       "Xlsx error: ZIP member xl/workbook.xml inflates past its declared size of 100 bytes"},
      {"bzip2.xlsx",
       "Xlsx error: ZIP member xl/workbook.xml uses compression method 12, which cannot be read"},
      {"not_workbook.xlsx", "Xlsx error: word/document.xml is not a SpreadsheetML workbook"},
      {"no_main.xlsx",
       "Xlsx error: no workbook part (the package relationships name no main document)"},
      {"bad_strings.xlsx",
       "Xlsx error: XML error in xl/sharedStrings.xml: mismatched end tag </si> (expected "
       "</t>) at byte 186"},
  };
  for (const Case& c : cases) {
    auto r = open_workbook(fixture(std::string("xlsx/") + c.file), WorkbookFormat::OfficeOpenXml);
    ASSERT_FALSE(r.ok()) << c.file;
    EXPECT_EQ(r.error(), c.message) << c.file;
  }
  auto dir = open_workbook(fixture("xlsx"), WorkbookFormat::OfficeOpenXml);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "Xlsx error: I/O error: Is a directory (os error 21)");
}

TEST(XlsxReader, ChosenByExtension) {
  test::TempDir tmp;
  std::string data = test::read_file(fixture("xlsx/layout.xlsx"));
  // Upper-case and unknown extensions are tried in turn and still open as
  // Office Open XML; a corrupt .xlsx reports the reader's own message.
  for (const char* name : {"book.XLSX", "book.bin", "book"}) {
    test::write_file(tmp.file(name), data);
    auto r = open_workbook_any(tmp.file(name));
    ASSERT_TRUE(r.ok()) << name << ": " << r.error();
  }
  for (const char* name : {"book.xlsm", "book.xlam"}) {
    test::write_file(tmp.file(name), data);
    auto r = open_workbook_any(tmp.file(name));
    ASSERT_TRUE(r.ok()) << name;
  }
  test::write_file(tmp.file("bad.xlsx"), "not a zip");
  auto bad = open_workbook_any(tmp.file("bad.xlsx"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Xlsx error: not a ZIP archive (no central directory found)");
}

}  // namespace
}  // namespace tavok
