// The OpenDocument spreadsheet reader, through open_workbook and
// open_workbook_any, on files written by python3-odf and LibreOffice and on
// hand-written packages (tests/fixtures/make_ods.py).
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

std::unique_ptr<WorkbookReader> open_ods_fixture(const std::string& name) {
  auto wb = open_workbook(fixture("ods/" + name), WorkbookFormat::OpenDocument);
  EXPECT_TRUE(wb.ok()) << name << ": " << (wb ? "" : wb.error());
  return wb ? std::move(*wb) : nullptr;
}

TEST(OdsReader, ValuesParagraphsAndRepeats) {
  auto wb = open_ods_fixture("values.ods");
  ASSERT_TRUE(wb);
  auto sheets = dump_workbook(*wb);
  ASSERT_EQ(sheets.size(), 5u);
  EXPECT_EQ(sheets[0].name, "Values");
  EXPECT_EQ(
      sheets[0].cells,
      (Cells{"A1 t:text",
             // text:s, text:tab, text:line-break, spans and links; the
             // annotation is left out; paragraphs joined by line feeds
             "B1 t:two   spaces,\ttab,\nbreak, bold and a link\nsecond paragraph",
             "C1 t:from the attribute", "D1 t:", "E1 t:no value type",
             // float, float, percentage, currency; a float without its
             // value shows its text
             "A2 n:1.5", "B2 n:7", "C2 n:0.25", "D2 n:-12.5", "E2 n:1e+300", "F2 t:shown only",
             // booleans, dates and times as stored
             "A3 b:true", "B3 b:false", "C3 iso:2023-03-15", "D3 iso:2023-03-15T12:30:00",
             "E3 isodur:PT36H00M00S"}));
  EXPECT_EQ(sheets[1].name, "Empty");
  EXPECT_TRUE(sheets[1].cells.empty());
  EXPECT_TRUE(sheets[1].error.empty());
  EXPECT_EQ(sheets[2].name, "Hidden");
  EXPECT_EQ(sheets[2].cells, (Cells{"A1 t:hidden"}));
  EXPECT_EQ(sheets[3].name, "FromC3");
  EXPECT_EQ(sheets[3].cells, (Cells{"C3 t:corner", "D4 n:2"}));
  // Covered cells take their positions; repeated values fill every position
  // they cover; the empty rows that fill the sheet cost nothing.
  EXPECT_EQ(sheets[4].name, "Repeats");
  EXPECT_EQ(sheets[4].cells,
            (Cells{"A1 t:merged", "C1 n:3", "D1 n:3", "E1 n:3", "C2 t:x", "A3 t:rr", "B3 t:rr",
                   "A4 t:rr", "B4 t:rr", "A5 t:rr", "B5 t:rr"}));
}

TEST(OdsReader, LibreOfficeErrorsFormulasDatesAndTimes) {
  auto wb = open_ods_fixture("libre.ods");
  ASSERT_TRUE(wb);
  auto sheets = dump_workbook(*wb);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "Formulas");
  EXPECT_EQ(sheets[0].cells,
            (Cells{"A1 e:#Div0", "B1 n:3", "C1 iso:2023-03-15T12:00:00", "A2 e:#NA", "B2 t:ab",
                   "C2 isodur:PT12H30M00S", "A3 e:#Name", "B3 n:1", "C3 isodur:PT36H00M00S",
                   // an error of LibreOffice's own, with no spreadsheet code
                   "A4 t:Err:502", "B4 n:1", "A5 e:#Value", "B5 n:42", "A6 e:#Ref", "A7 e:#Ref"}));
  EXPECT_EQ(sheets[1].cells, (Cells{"A1 t:after"}));
  // Dates from a workbook in the 1904 system are stored as dates all the same.
  auto mac = open_ods_fixture("libre1904.ods");
  ASSERT_TRUE(mac);
  EXPECT_EQ(dump_workbook(*mac)[0].cells,
            (Cells{"A1 iso:1904-01-01", "A2 iso:2023-03-15T12:00:00"}));
}

// tests/fixtures/make_ods_formulas.py: a formula whose cached result is the
// empty text, shown as an empty paragraph without a value type, is that
// text, as a string result "" is; an empty paragraph without a formula is
// an empty cell, and so is a formula with nothing cached.
TEST(OdsReader, FormulaResultsOfEmptyText) {
  auto wb = open_ods_fixture("formula_results.ods");
  ASSERT_TRUE(wb);
  auto sheets = dump_workbook(*wb);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].cells, (Cells{"A1 t:", "B1 t:", "E1 t:", "F1 t:x", "G1 n:1"}));
}

TEST(OdsReader, NamespacesNotPrefixesDecide) {
  auto wb = open_ods_fixture("prefixes.ods");
  ASSERT_TRUE(wb);
  auto sheets = dump_workbook(*wb);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].name, "Odd & prefixed");
  EXPECT_EQ(sheets[0].cells, (Cells{"A1 n:4", "B1 t:text   here", "C1 b:true"}));
}

// tests/fixtures/make_ods_plain.py: rows and cells in every form the reader
// meets, once as written (where plain ones are read straight from the
// buffer) and once with a comment before each (read through the XML
// events), with the usual prefixes and with others; all four read alike.
TEST(OdsReader, PlainCellsReadAsTheEventsDo) {
  for (const char* name : {"plain_cells.ods", "plain_cells_prefixed.ods"}) {
    SCOPED_TRACE(name);
    auto wb = open_ods_fixture(name);
    ASSERT_TRUE(wb);
    auto sheets = dump_workbook(*wb);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].cells, sheets[1].cells);
    EXPECT_TRUE(sheets[0].error.empty() && sheets[1].error.empty());
    const Cells& c = sheets[0].cells;
    ASSERT_EQ(c.size(), 49u);
    EXPECT_EQ(Cells(c.begin(), c.begin() + 7),
              (Cells{"A1 n:1.5", "B1 t:abc", "C1 t:attr", "D1 t:shown", "E1 t:no type",
                     "G1 t:", "H1 n:2"}));
    EXPECT_EQ(c.back(), "A9 n:12");
  }
  auto usual = open_ods_fixture("plain_cells.ods");
  auto odd = open_ods_fixture("plain_cells_prefixed.ods");
  ASSERT_TRUE(usual && odd);
  EXPECT_EQ(dump_workbook(*usual)[0].cells, dump_workbook(*odd)[0].cells);
}

// text:s adds at most 65535 spaces, and text:s elements at most 1 MiB of
// spaces to one row: a few bytes of markup cannot make gigabytes of text.
TEST(OdsReader, RunsOfSpacesAreBounded) {
  auto wb = open_ods_fixture("spaces.ods");
  ASSERT_TRUE(wb);
  CellCollector c;
  ASSERT_TRUE(wb->read_sheet(0, c).ok());
  ASSERT_EQ(c.cells.size(), 4u);
  EXPECT_EQ(c.cells[0], "A1 t:a" + std::string(65535, ' ') + "b");
  EXPECT_EQ(c.cells[1], "B1 t:" + std::string((1u << 20) - 65535, ' '));
  EXPECT_EQ(c.cells[2], "C1 t:cd");
  EXPECT_EQ(c.cells[3], "A2 t:e   f");
}

TEST(OdsReader, MoreThan2000Rows) {
  auto wb = open_ods_fixture("long.ods");
  ASSERT_TRUE(wb);
  CellCollector c;
  ASSERT_TRUE(wb->read_sheet(0, c).ok());
  EXPECT_EQ(c.count, 5000u);
  EXPECT_EQ(c.cells.back(), "B2500 t:row 2499");
}

// Repeats over the whole sheet: every position of the first 2001 rows (and
// of the first 216385 cells) is reported, later repeats only by their
// outermost positions, so the used range is exact and the work is bounded;
// positions past the sheet's last row and column are dropped.
TEST(OdsReader, RepeatsOverTheWholeSheetAreBounded) {
  auto wb = open_ods_fixture("whole_sheet.ods");
  ASSERT_TRUE(wb);
  ASSERT_EQ(wb->sheet_names(), (std::vector<std::string>{"Full", "Wide", "Tall"}));
  struct Case {
    std::size_t sheet;
    std::uint64_t count;
    std::uint32_t min_row, max_row, min_col, max_col;
  };
  const Case cases[] = {
      {0, 2001ull * 16384 + 2, 0, 1048575, 0, 16383},
      {1, 16381, 1000, 1000, 3, 16383},
      {2, 200001 + 16384 + 1, 0, 1048575, 1, 1},
  };
  for (const auto& k : cases) {
    CellCollector c;
    c.keep = 0;
    ASSERT_TRUE(wb->read_sheet(k.sheet, c).ok()) << k.sheet;
    EXPECT_EQ(c.count, k.count) << k.sheet;
    EXPECT_EQ(c.min_row, k.min_row) << k.sheet;
    EXPECT_EQ(c.max_row, k.max_row) << k.sheet;
    EXPECT_EQ(c.min_col, k.min_col) << k.sheet;
    EXPECT_EQ(c.max_col, k.max_col) << k.sheet;
  }
  // A sink that stops (as the review notes do after 200001 cells) ends the
  // work at once.
  CellCollector stop(200001);
  ASSERT_TRUE(wb->read_sheet(0, stop).ok());
  EXPECT_EQ(stop.count, 200001u);
}

TEST(OdsReader, SheetsInAnyOrderAndAgain) {
  auto wb = open_ods_fixture("values.ods");
  ASSERT_TRUE(wb);
  for (std::size_t index : {3u, 2u, 3u, 0u, 4u}) {
    CellCollector c;
    ASSERT_TRUE(wb->read_sheet(index, c).ok()) << index;
    EXPECT_EQ(c.cells.empty(), index == 1) << index;
    if (index == 3) {
      EXPECT_EQ(c.cells, (Cells{"C3 t:corner", "D4 n:2"}));
    }
  }
  CellCollector first(1);
  ASSERT_TRUE(wb->read_sheet(0, first).ok());
  EXPECT_EQ(first.cells, (Cells{"A1 t:text"}));
  CellCollector next;
  ASSERT_TRUE(wb->read_sheet(2, next).ok());
  EXPECT_EQ(next.cells, (Cells{"A1 t:hidden"}));
}

TEST(OdsReader, FilesThatCannotBeOpened) {
  struct Case {
    std::string file, message;
  };
  const Case cases[] = {
      {"missing.ods", "Ods error: I/O error: No such file or directory (os error 2)"},
      {"not_a_zip.ods", "Ods error: not a ZIP archive (no central directory found)"},
      {"truncated.ods", "Ods error: not a ZIP archive (no central directory found)"},
      {"encrypted.ods", "Ods error: the workbook is password protected"},
      {"encrypted_package.ods", "Ods error: the workbook is password protected"},
      {"text_document.ods", "Ods error: not a spreadsheet (the package is an OpenDocument text)"},
      {"no_spreadsheet.ods", "Ods error: content.xml holds no spreadsheet"},
      {"no_content.ods", "Ods error: not an OpenDocument file (no content.xml in the package)"},
      {"xlsx_inside.ods",
       "Ods error: not an OpenDocument file (the package is an Office Open XML workbook)"},
      // The XML reader's own description follows.
      {"cut_content.ods", "Ods error: content.xml: mismatched end tag </office:spreadsheet>"},
  };
  for (const auto& c : cases) {
    auto wb = open_workbook(fixture("ods/" + c.file), WorkbookFormat::OpenDocument);
    ASSERT_FALSE(wb.ok()) << c.file;
    EXPECT_EQ(wb.error().substr(0, c.message.size()), c.message) << c.file;
    EXPECT_EQ(wb.error().find('\n'), std::string::npos) << c.file;
    auto any = open_workbook_any(fixture("ods/" + c.file));
    ASSERT_FALSE(any.ok()) << c.file;
    EXPECT_EQ(any.error(), wb.error()) << c.file;
  }
}

// Damage inside a table: the tables before it are read, that table and the
// ones after it (which the XML reader cannot reach) cannot be.
TEST(OdsReader, DamageInsideATableFailsFromThatTableOn) {
  auto wb = open_ods_fixture("xml_error.ods");
  ASSERT_TRUE(wb);
  auto sheets = dump_workbook(*wb);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].cells, (Cells{"A1 n:1"}));
  EXPECT_TRUE(sheets[0].error.empty());
  const std::string broken = "content.xml: mismatched end tag </table:table-row>";
  EXPECT_EQ(sheets[1].error.substr(0, broken.size()), broken);
  EXPECT_EQ(sheets[2].error.substr(0, broken.size()), broken);
  // The table before the damage can still be read again.
  CellCollector again;
  ASSERT_TRUE(wb->read_sheet(0, again).ok());
  EXPECT_EQ(again.cells, (Cells{"A1 n:1"}));
  CellCollector after;
  EXPECT_EQ(wb->read_sheet(2, after).error(), sheets[2].error);
}

// A table inside a cell, an end tag with a space, tags inside a comment and
// inside CDATA: the tables are still the spreadsheet's own children.
TEST(OdsReader, TablesListedThroughOddMarkup) {
  auto wb = open_ods_fixture("odd_markup.ods");
  ASSERT_TRUE(wb);
  auto sheets = dump_workbook(*wb);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].name, "Outer");
  EXPECT_EQ(sheets[0].cells, (Cells{"A1 t:outer"}));
  EXPECT_EQ(sheets[1].name, "Spaced");
  EXPECT_EQ(sheets[1].cells, (Cells{"A1 t:</table:table>"}));
  EXPECT_EQ(sheets[2].name, "Last");
  EXPECT_TRUE(sheets[2].cells.empty());
}

// Every sheet from one pass over content.xml where the reader can vouch for
// it, the same names and cells that listing and reading each sheet give;
// where it cannot (markup the quick listing reads otherwise, damage, other
// prefixes, UTF-16), nothing, and the listing then works as ever.
class SheetsInOnePass final : public SheetVisitor {
 public:
  explicit SheetsInOnePass(std::size_t stop_after = SIZE_MAX) : stop_after_(stop_after) {}
  CellSink& begin_sheet(std::string_view name) override {
    sheets.push_back({std::string(name), {}, {}});
    collector_ = CellCollector();
    return collector_;
  }
  bool sheet_done() override {
    sheets.back().cells = collector_.cells;
    return sheets.size() < stop_after_;
  }
  std::vector<SheetDump> sheets;

 private:
  std::size_t stop_after_;
  CellCollector collector_;
};

TEST(OdsReader, OnePassGivesWhatTheListingGives) {
  struct Case {
    std::string file;
    bool one_pass;
  };
  const Case cases[] = {
      {"values.ods", true},
      {"libre.ods", true},
      {"sheet_kinds.ods", true},
      {"whole_sheet.ods", true},
      {"damage_many_tables.ods", true},
      {"odd_markup.ods", false},
      {"damage_spaced_end.ods", false},
      {"damage_comment_end.ods", false},
      {"damage_open_comment.ods", true},
      {"damage_bare_name.ods", true},
      {"damage_crc_tail.ods", false},
      {"damage_middle.ods", false},
      {"xml_error.ods", false},
      {"prefixes.ods", false},
      {"utf16.ods", false},
  };
  for (const auto& c : cases) {
    auto listed = open_ods_fixture(c.file);
    ASSERT_TRUE(listed) << c.file;
    SheetsInOnePass unused;
    EXPECT_FALSE(listed->read_sheets_in_one_pass(unused)) << c.file << ": opened listed";
    auto expected = dump_workbook(*listed);

    auto opened = open_workbook_any(fixture("ods/" + c.file), /*one_pass=*/true);
    ASSERT_TRUE(opened.ok()) << c.file << ": " << opened.error();
    WorkbookReader& wb = **opened;
    SheetsInOnePass once;
    ASSERT_EQ(wb.read_sheets_in_one_pass(once), c.one_pass) << c.file;
    if (c.one_pass) {
      ASSERT_EQ(once.sheets.size(), expected.size()) << c.file;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(once.sheets[i].name, expected[i].name) << c.file;
        EXPECT_EQ(once.sheets[i].cells, expected[i].cells) << c.file << " " << expected[i].name;
      }
      continue;
    }
    ASSERT_TRUE(list_workbook_sheets(wb, fixture("ods/" + c.file)).ok()) << c.file;
    auto after = dump_workbook(wb);
    ASSERT_EQ(after.size(), expected.size()) << c.file;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(after[i].name, expected[i].name) << c.file;
      EXPECT_EQ(after[i].cells, expected[i].cells) << c.file;
      EXPECT_EQ(after[i].error, expected[i].error) << c.file;
    }
  }
}

// A visitor that stops the pass leaves the sheets to the listing; a file
// the listing refuses gives the opening's own message.
TEST(OdsReader, OnePassStoppedOrRefused) {
  auto opened = open_workbook_any(fixture("ods/values.ods"), /*one_pass=*/true);
  ASSERT_TRUE(opened.ok());
  SheetsInOnePass stops(1);
  EXPECT_FALSE((*opened)->read_sheets_in_one_pass(stops));
  ASSERT_TRUE(list_workbook_sheets(**opened, fixture("ods/values.ods")).ok());
  EXPECT_EQ((*opened)->sheet_names().size(), 5u);

  auto cut = open_workbook_any(fixture("ods/cut_content.ods"), /*one_pass=*/true);
  ASSERT_TRUE(cut.ok());
  SheetsInOnePass none;
  EXPECT_FALSE((*cut)->read_sheets_in_one_pass(none));
  auto listed = list_workbook_sheets(**cut, fixture("ods/cut_content.ods"));
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(),
            open_workbook(fixture("ods/cut_content.ods"), WorkbookFormat::OpenDocument).error());
}

// Files of the other workbook formats, read as OpenDocument.
TEST(OdsReader, OtherFormatsAreRefused) {
  struct Case {
    std::string file, message;
  };
  const Case cases[] = {
      {"xls/lo_biff8.xls", "Ods error: not a ZIP archive (no central directory found)"},
      {"xlsb/values.xlsb",
       "Ods error: not an OpenDocument file (the package is an Office Open XML workbook)"},
      {"same/book.xlsx",
       "Ods error: not an OpenDocument file (the package is an Office Open XML workbook)"},
      {"xlsx/encrypted.xlsx", "Ods error: the workbook is password protected"},
  };
  for (const auto& c : cases) {
    auto wb = open_workbook(fixture(c.file), WorkbookFormat::OpenDocument);
    ASSERT_FALSE(wb.ok()) << c.file;
    EXPECT_EQ(wb.error(), c.message) << c.file;
  }
}

TEST(OdsReader, OtherExtensionsFindTheReaderByTrying) {
  TempDir tmp;
  for (const char* name : {"book.ODS", "book.zip", "book"}) {
    std::filesystem::copy_file(fixture("ods/values.ods"), tmp.file(name));
    auto wb = open_workbook_any(tmp.file(name));
    ASSERT_TRUE(wb.ok()) << name << ": " << wb.error();
    EXPECT_EQ((*wb)->sheet_names().size(), 5u);
  }
  // An encrypted file under another extension is no workbook at all.
  std::filesystem::copy_file(fixture("ods/encrypted.ods"), tmp.file("secret.bin"));
  auto secret = open_workbook_any(tmp.file("secret.bin"));
  ASSERT_FALSE(secret.ok());
  EXPECT_EQ(secret.error(), "Cannot detect file format");
}

}  // namespace
}  // namespace tavok::test
