// The binary Office Open XML reader, through open_workbook and
// open_workbook_any, on fixtures written by the npm `xlsx` package and on
// hand-built record streams (tests/fixtures/make_xlsb*.{js,py}).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/workbook.h"
#include "support/cells.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

using Cells = std::vector<std::string>;

std::unique_ptr<WorkbookReader> open_xlsb_fixture(const std::string& name) {
  auto wb = open_workbook(fixture("xlsb/" + name), WorkbookFormat::BinaryOfficeOpenXml);
  EXPECT_TRUE(wb.ok()) << name << ": " << (wb ? "" : wb.error());
  return wb ? std::move(*wb) : nullptr;
}

TEST(XlsbReader, ValuesOfEveryKindFromAnIndependentWriter) {
  auto wb = open_xlsb_fixture("values.xlsb");
  ASSERT_TRUE(wb);
  auto sheets = dump_workbook(*wb);
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0].name, "Values");
  EXPECT_EQ(sheets[0].cells, (Cells{"A1 t:text",
                                    "B1 t:",
                                    "C1 t:line\nbreak \"quoted\" \u00e9\u4e2d\U0001F600",
                                    "A2 n:1.5",
                                    "B2 i:7",
                                    "C2 n:-123456789",
                                    "D2 n:1e+300",
                                    "A3 b:true",
                                    "B3 b:false",
                                    "A4 e:#Div0",
                                    "B4 e:#NA",
                                    "C4 e:#Name",
                                    "D4 e:#Null",
                                    "E4 e:#Num",
                                    "F4 e:#Ref",
                                    "G4 e:#Value",
                                    "H4 e:#GettingData",
                                    "A5 d:45000",
                                    "B5 d:45000.5",
                                    "C5 dur:1.5",
                                    "D5 n:0.25",
                                    "A6 i:3",
                                    "B6 t:ab",
                                    "C6 b:true",
                                    "D6 e:#Div0"}));
  // Empty and hidden sheets are listed like the others.
  EXPECT_EQ(sheets[1].name, "Empty");
  EXPECT_TRUE(sheets[1].cells.empty());
  EXPECT_TRUE(sheets[1].error.empty());
  EXPECT_EQ(sheets[2].name, "Hidden");
  EXPECT_EQ(sheets[2].cells, (Cells{"A1 t:hidden"}));
  EXPECT_EQ(sheets[3].name, "FromC3");
  EXPECT_EQ(sheets[3].cells, (Cells{"C3 t:corner", "D4 i:2"}));
}

TEST(XlsbReader, DatesInThe1904System) {
  auto wb = open_xlsb_fixture("records1904.xlsb");
  ASSERT_TRUE(wb);
  EXPECT_EQ(dump_workbook(*wb)[0].cells, (Cells{"A1 d1904:0", "B1 d1904:45000.5", "C1 n:45000.5"}));
}

TEST(XlsbReader, HandBuiltRecordsFormulasRkFormsAndStyles) {
  auto wb = open_xlsb_fixture("records.xlsb");
  ASSERT_TRUE(wb);
  auto sheets = dump_workbook(*wb);
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0].name, "Formulas");
  EXPECT_EQ(
      sheets[0].cells,
      (Cells{// cached formula results of each type
             "A1 t:cached text", "B1 n:2.5", "C1 b:true", "D1 e:#NA", "E1 t:",
             // RK: integers, integers over 100, floats, floats over 100, the extremes
             "A2 i:42", "B2 i:-7", "C2 n:123.45", "D2 n:0.5", "E2 n:0.03", "F2 i:536870911",
             "G2 i:-536870912",
             // rich text, shared strings (index 99 does not exist), a blank
             std::string("A3 t:rich text"), "B3 t:one \u00fc", std::string("E3 t:x\0y", 8),
             // date-time, custom date, elapsed duration, plain, formula date, [h]:mm:ss
             "A4 d:45000.75", "B4 d:45000", "C4 dur:0.0625", "D4 n:1.25", "E4 d:45001", "F4 dur:2",
             // cells past the last row or column are dropped
             "G5 n:6"}));
  EXPECT_EQ(sheets[1].name, "Second");
  EXPECT_EQ(sheets[1].cells, (Cells{"C3 n:1"}));
  // A chart sheet and a sheet without a part are listed, but hold no cells.
  EXPECT_EQ(sheets[2].name, "Chart");
  EXPECT_EQ(sheets[2].error, "");
  EXPECT_TRUE(sheets[2].cells.empty());
  EXPECT_EQ(sheets[3].name, "Orphan");
  EXPECT_EQ(sheets[3].error, "'Orphan' is not a worksheet");
}

TEST(XlsbReader, MoreThan2000RowsAreAllReported) {
  auto wb = open_xlsb_fixture("long.xlsb");
  ASSERT_TRUE(wb);
  CellCollector c;
  ASSERT_TRUE(wb->read_sheet(0, c).ok());
  EXPECT_EQ(c.count, 5000u);
  EXPECT_EQ(c.max_row, 2499u);
  EXPECT_EQ(c.cells.back(), "B2500 t:row 2499");
}

TEST(XlsbReader, SinkCanStopTheSheet) {
  auto wb = open_xlsb_fixture("long.xlsb");
  ASSERT_TRUE(wb);
  CellCollector c(3);
  EXPECT_TRUE(wb->read_sheet(0, c).ok());
  EXPECT_EQ(c.count, 3u);
  // The sheet can be read again afterwards.
  CellCollector again;
  EXPECT_TRUE(wb->read_sheet(0, again).ok());
  EXPECT_EQ(again.count, 5000u);
}

TEST(XlsbReader, DamagedSheetPartsFailOnlyThatSheet) {
  auto wb = open_xlsb_fixture("cut_sheet.xlsb");
  ASSERT_TRUE(wb);
  auto sheets = dump_workbook(*wb);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].cells, (Cells{"A1 n:1"}));
  EXPECT_EQ(sheets[1].error, "xl/worksheets/sheet2.bin: a record runs past the end of its part");
  // A record claiming 256 MiB in a part of a few bytes: an error, no allocation.
  auto huge = open_xlsb_fixture("huge_record.xlsb");
  ASSERT_TRUE(huge);
  CellCollector c;
  auto r = huge->read_sheet(0, c);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "xl/worksheets/sheet1.bin: a record runs past the end of its part");
}

TEST(XlsbReader, FilesThatCannotBeOpened) {
  struct Case {
    std::string file, message;
  };
  const Case cases[] = {
      {"missing.xlsb", "Xlsb error: I/O error: No such file or directory (os error 2)"},
      {"not_a_zip.xlsb", "Xlsb error: not a ZIP archive (no central directory found)"},
      {"truncated.xlsb", "Xlsb error: not a ZIP archive (no central directory found)"},
      {"xlsx_inside.xlsb",
       "Xlsb error: not a binary workbook (the workbook part is xl/workbook.xml)"},
      {"no_workbook.xlsb", "Xlsb error: no workbook part xl/workbook.bin in the package"},
      {"bad_workbook.xlsb", "Xlsb error: xl/workbook.bin: a sheet record is damaged"},
      // The message stays on one line.
      {"odd_target.xlsb", "Xlsb error: no workbook part xl/work\\nbook.bin in the package"},
      {"encrypted.xlsb", "Xlsb error: the workbook is password protected"},
  };
  for (const auto& c : cases) {
    auto wb = open_workbook(fixture("xlsb/" + c.file), WorkbookFormat::BinaryOfficeOpenXml);
    ASSERT_FALSE(wb.ok()) << c.file;
    EXPECT_EQ(wb.error(), c.message) << c.file;
    // Under its own extension the reader is chosen with no fallback.
    auto any = open_workbook_any(fixture("xlsb/" + c.file));
    ASSERT_FALSE(any.ok()) << c.file;
    EXPECT_EQ(any.error(), c.message) << c.file;
  }
  auto dir = open_workbook(fixture("xlsb"), WorkbookFormat::BinaryOfficeOpenXml);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().rfind("Xlsb error: ", 0), 0u) << dir.error();
}

// Files of the other workbook formats, read as binary Office Open XML.
TEST(XlsbReader, OtherFormatsAreRefused) {
  struct Case {
    std::string file, message;
  };
  const Case cases[] = {
      {"xls/lo_biff8.xls",
       "Xlsb error: not a ZIP package (a compound file, such as a legacy .xls workbook)"},
      {"same/book.xlsx",
       "Xlsb error: not a binary workbook (the workbook part is xl/workbook.xml)"},
      {"xlsx/encrypted.xlsx", "Xlsb error: the workbook is password protected"},
      {"ods/values.ods", "Xlsb error: not a binary workbook (the package is an OpenDocument file)"},
  };
  for (const auto& c : cases) {
    auto wb = open_workbook(fixture(c.file), WorkbookFormat::BinaryOfficeOpenXml);
    ASSERT_FALSE(wb.ok()) << c.file;
    EXPECT_EQ(wb.error(), c.message) << c.file;
  }
}

TEST(XlsbReader, OtherExtensionsFindTheReaderByTrying) {
  TempDir tmp;
  for (const char* name : {"book.XLSB", "book.bin", "book"}) {
    std::filesystem::copy_file(fixture("xlsb/values.xlsb"), tmp.file(name));
    auto wb = open_workbook_any(tmp.file(name));
    ASSERT_TRUE(wb.ok()) << name << ": " << wb.error();
    EXPECT_EQ((*wb)->sheet_names().size(), 4u);
  }
}

}  // namespace
}  // namespace tavok::test
