// One workbook saved in every workbook format gives the same sheets from
// every reader, where the formats store the same kinds of value. Each set
// of copies is checked twice: the cells each reader reports (integers and
// floats as equal numbers, a date as the serial of its moment whether the
// format stored a serial or an ISO text) against the first copy's, and the
// document sheet-read writes against the one the set expects. Where a
// format or its writer stores a value differently, the table says which
// cell and how, and the difference itself is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "formats/workbook.h"
#include "support/cells.h"
#include "support/run_tool.h"

namespace tavok::test {
namespace {

// In the copy with extension `ext`, the text `got` (a cell as "E3 t:x" in
// sheet `sheet`, or a piece of the document when `sheet` is -1) stands where
// the other copies have `want`.
struct Difference {
  std::string ext;
  int sheet;
  std::string got;
  std::string want;
};

struct SameBook {
  std::string what;
  std::vector<std::string> files;  // fixture paths; the first is the reference for cells
  std::vector<std::string> names;  // the sheets, in order
  // The "sheets" part of the document every copy gives.
  std::string sheets;
  // Compare documents with whole floats written as integers (readers may
  // report 42 as an integer or as the double 42.0).
  bool loose_numbers;
  std::vector<Difference> differences;
};

const SameBook kBooks[] = {
    {"tests/fixtures/make_same.py: LibreOffice's .xlsx, .ods and .xls, npm xlsx's .xlsb",
     {"same/book.xlsx", "same/book.xlsb", "same/book.ods", "same/book.xls"},
     {"Mixed", "Second", "Empty"},
     "\"sheets\":[{\"name\":\"Mixed\",\"rows\":[[\"text\",null,\"\xC3\xA9t\xC3\xA9 "
     "\xE4\xB8\xAD\xE6\x96\x87\",\"two\\nlines\"],[1,-7,2.5,1e+21,0.1],"
     "[\"#Div0\",\"#NA\",\"ab\",6,\"#Value\"],[\"2023-03-15 12:00\",\"1999-12-31\"]],"
     "\"truncated\":false},{\"name\":\"Second\",\"rows\":[[\"corner\"],[null,null,42]],"
     "\"truncated\":false},{\"name\":\"Empty\",\"rows\":[],\"truncated\":false}]}",
     true,
     {
         // LibreOffice keeps its own error for SQRT(-1) in .ods ("Err:502",
         // which has no spreadsheet code) and writes #VALUE! for it in the
         // other formats.
         {"ods", 0, "E3 t:Err:502", "E3 e:#Value"},
         {"ods", -1, "\"Err:502\"", "\"#Value\""},
         // OpenDocument stores date-times as ISO texts.
         {"ods", -1, "\"2023-03-15T12:00:00\"", "\"2023-03-15 12:00\""},
         // LibreOffice's .xls caches the number 0 as the result of the text
         // formula ="a"&"b", with no STRING record after it.
         {"xls", 0, "C3 n:0", "C3 t:ab"},
         {"xls", -1, "\"#NA\",0,6", "\"#NA\",\"ab\",6"},
     }},
    {"tests/fixtures/xls/make_same_book.py: LibreOffice's .xlsx, .xls and .ods, npm xlsx's .xlsb",
     {"xls/same_book.xlsx", "xls/same_book.xls", "xls/same_book.xlsb", "xls/same_book.ods"},
     {"Mixed", "Hidden", "Empty", "Offset"},
     "\"sheets\":[{\"name\":\"Mixed\",\"rows\":[[\"text\",\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\","
     "\"two\\nlines\"],[1.5,42,-7,1e+300],[true,false],[\"#Div0\",\"#NA\",\"abcd\",6,true],"
     "[\"2023-03-15 12:00\",\"2023-03-15\"]],\"truncated\":false},{\"name\":\"Hidden\",\"rows\":"
     "[[\"secret\"]],\"truncated\":false},{\"name\":\"Empty\",\"rows\":[],\"truncated\":false},"
     "{\"name\":\"Offset\",\"rows\":[[\"C3\"],[],[null,null,5]],\"truncated\":false}]}",
     true,
     {
         // LibreOffice keeps the booleans it imported from Office Open XML
         // as numbers in .ods, and stores date-times as ISO texts.
         {"ods", 0, "A3 n:1", "A3 b:true"},
         {"ods", 0, "B3 n:0", "B3 b:false"},
         {"ods", 0, "E4 n:1", "E4 b:true"},
         {"ods", -1, "[1,0]", "[true,false]"},
         {"ods", -1, "6,1]", "6,true]"},
         {"ods", -1, "\"2023-03-15T12:00:00\"", "\"2023-03-15 12:00\""},
     }},
    // A worksheet, a chart sheet, an Excel 4 macro sheet and a dialog sheet
    // are listed in every format, as LibreOffice does: the macro sheet with
    // its cells, the chart and dialog sheets without any.
    {"tests/fixtures/make_sheet_kinds.py: sheets of every kind",
     {"xlsx/sheet_kinds.xlsm", "xls/sheet_kinds.xls", "xlsb/sheet_kinds.xlsb",
      "ods/sheet_kinds.ods"},
     {"Data", "Chart1", "Macro1", "Dialog1"},
     "\"sheets\":[{\"name\":\"Data\",\"rows\":[[\"value\",1.0]],\"truncated\":false},"
     "{\"name\":\"Chart1\",\"rows\":[],\"truncated\":false},"
     "{\"name\":\"Macro1\",\"rows\":[[\"Auto_Open\"],[3.0]],\"truncated\":false},"
     "{\"name\":\"Dialog1\",\"rows\":[],\"truncated\":false}]}",
     false,
     {}},
};

std::string extension(const std::string& file) {
  return file.substr(file.rfind('.') + 1);
}

// Replaces the one `got` in `text` by `want`; false when it is not there.
bool replace_once(std::string& text, const std::string& got, const std::string& want) {
  std::size_t at = text.find(got);
  if (at == std::string::npos) return false;
  text.replace(at, got.size(), want);
  return true;
}

// The "sheets" part of a document; whole floats written as integers when
// `loose`.
std::string sheets_part(const std::string& doc, bool loose) {
  std::size_t at = doc.find("\"sheets\":");
  if (at == std::string::npos) return doc;
  std::string s = doc.substr(at);
  if (!loose) return s;
  static const std::regex whole(R"(([,\[]-?[0-9]+)\.0([,\]]))");
  // Twice: neighbouring numbers share the comma between them.
  s = std::regex_replace(s, whole, "$1$2");
  return std::regex_replace(s, whole, "$1$2");
}

// The cells of every sheet of `file`, with the table's differences for its
// format undone.
std::vector<SheetDump> comparable_cells(const SameBook& book, const std::string& file) {
  auto wb = open_workbook_any(fixture(file));
  EXPECT_TRUE(wb.ok()) << file << ": " << (wb ? "" : wb.error());
  if (!wb) return {};
  std::vector<SheetDump> sheets = dump_workbook(**wb, Wording::Comparable);
  for (const Difference& d : book.differences) {
    if (d.ext != extension(file) || d.sheet < 0) continue;
    auto& cells = sheets.at(static_cast<std::size_t>(d.sheet)).cells;
    auto it = std::find(cells.begin(), cells.end(), d.got);
    EXPECT_NE(it, cells.end()) << file << " no longer has " << d.got;
    if (it != cells.end()) *it = d.want;
  }
  return sheets;
}

TEST(SameWorkbook, EveryReaderGivesTheSameCells) {
  for (const SameBook& book : kBooks) {
    SCOPED_TRACE(book.what);
    std::vector<SheetDump> reference = comparable_cells(book, book.files[0]);
    ASSERT_EQ(reference.size(), book.names.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
      EXPECT_EQ(reference[i].name, book.names[i]);
      EXPECT_EQ(reference[i].error, "") << reference[i].name;
    }
    for (std::size_t f = 1; f < book.files.size(); ++f) {
      EXPECT_EQ(comparable_cells(book, book.files[f]), reference) << book.files[f];
    }
  }
}

TEST(SameWorkbook, EveryReaderGivesTheSameDocument) {
  for (const SameBook& book : kBooks) {
    SCOPED_TRACE(book.what);
    for (const std::string& file : book.files) {
      ToolRun run = run_tool({"sheet-read", fixture(file)});
      ASSERT_EQ(run.status, 0) << file << ": " << run.err;
      std::string sheets = sheets_part(run.out, book.loose_numbers);
      for (const Difference& d : book.differences) {
        if (d.ext != extension(file) || d.sheet >= 0) continue;
        EXPECT_TRUE(replace_once(sheets, d.got, d.want)) << file << " no longer has " << d.got;
      }
      EXPECT_EQ(sheets, book.sheets) << file;
    }
  }
}

}  // namespace
}  // namespace tavok::test
