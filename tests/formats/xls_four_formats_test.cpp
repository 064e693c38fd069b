// One workbook saved in the four workbook formats (see
// tests/fixtures/xls/make_same_book.py) gives the same document from every
// reader, where the formats store the same kinds of value.
#include <gtest/gtest.h>

#include <regex>

#include "support/run_tool.h"

namespace tavok::test {
namespace {

// The "sheets" part of a document, with whole floats written as integers
// (readers may report 42 as an integer or as the double 42.0).
std::string sheets_loose(const std::string& doc) {
  std::size_t at = doc.find("\"sheets\":");
  if (at == std::string::npos) return doc;
  static const std::regex whole(R"(([,\[]-?[0-9]+)\.0([,\]]))");
  std::string s = doc.substr(at);
  // Twice: neighbouring numbers share the comma between them.
  s = std::regex_replace(s, whole, "$1$2");
  return std::regex_replace(s, whole, "$1$2");
}

TEST(SameWorkbookInFourFormats, EveryReaderGivesTheSameDocument) {
  const std::string common =
      "\"sheets\":[{\"name\":\"Mixed\",\"rows\":[[\"text\",\"caf\xC3\xA9 "
      "\xE6\x97\xA5\xE6\x9C\xAC\","
      "\"two\\nlines\"],[1.5,42,-7,1e+300],[true,false],[\"#Div0\",\"#NA\",\"abcd\",6,true],"
      "[\"2023-03-15 12:00\",\"2023-03-15\"]],\"truncated\":false},{\"name\":\"Hidden\",\"rows\":"
      "[[\"secret\"]],\"truncated\":false},{\"name\":\"Empty\",\"rows\":[],\"truncated\":false},"
      "{\"name\":\"Offset\",\"rows\":[[\"C3\"],[],[null,null,5]],\"truncated\":false}]}";
  for (const char* ext : {"xls", "xlsx", "xlsb"}) {
    SCOPED_TRACE(ext);
    ToolRun run = run_tool({"sheet-read", fixture(std::string("xls/same_book.") + ext)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sheets_loose(run.out), common);
  }
  // OpenDocument stores dates as ISO texts, and LibreOffice keeps the
  // booleans it imported from Office Open XML as numbers; the rest agrees.
  std::string ods = common;
  ods.replace(ods.find("[true,false]"), 12, "[1,0]");
  ods.replace(ods.find("6,true]"), 7, "6,1]");
  ods.replace(ods.find("\"2023-03-15 12:00\""), 18, "\"2023-03-15T12:00:00\"");
  ToolRun run = run_tool({"sheet-read", fixture("xls/same_book.ods")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sheets_loose(run.out), ods);
}

// A workbook with a worksheet, a chart sheet, an Excel 4 macro sheet and a
// dialog sheet (tests/fixtures/make_sheet_kinds.py) lists the four sheets
// in every format, as LibreOffice does: the macro sheet with its cells,
// the chart and dialog sheets without any.
TEST(SameWorkbookInFourFormats, SheetsOfEveryKind) {
  const std::string sheets =
      "\"sheets\":[{\"name\":\"Data\",\"rows\":[[\"value\",1.0]],\"truncated\":false},"
      "{\"name\":\"Chart1\",\"rows\":[],\"truncated\":false},"
      "{\"name\":\"Macro1\",\"rows\":[[\"Auto_Open\"],[3.0]],\"truncated\":false},"
      "{\"name\":\"Dialog1\",\"rows\":[],\"truncated\":false}]}";
  for (const char* file : {"xls/sheet_kinds.xls", "xlsx/sheet_kinds.xlsm", "xlsb/sheet_kinds.xlsb",
                           "ods/sheet_kinds.ods"}) {
    ToolRun run = run_tool({"sheet-read", fixture(file)});
    ASSERT_EQ(run.status, 0) << file << ": " << run.err;
    EXPECT_EQ(run.out.substr(run.out.find("\"sheets\":")), sheets) << file;
  }
}

}  // namespace
}  // namespace tavok::test
