// sheet-read on binary Office Open XML and OpenDocument workbooks, end to
// end: the exact document with its mark, and one message with status 1 for
// files the readers refuse.
#include <gtest/gtest.h>

#include <string>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

TEST(XlsbOdsSheetRead, Documents) {
  TempDir dir;
  struct Case {
    std::string fixture, name, document;
  };
  const Case cases[] = {
      {"xlsb/records1904.xlsb", "dates.XLSB",
       "{\"readOnly\":true,\"sheets\":[{\"name\":\"Sheet1\",\"rows\":[[\"1904-01-01\",\"2027-03-"
       "16 12:00\",45000.5]],\"truncated\":false}]}"},
      {"xlsb/values.xlsb", "values.xlsb",
       "{\"readOnly\":true,\"sheets\":[{\"name\":\"Values\",\"rows\":[[\"text\",\"\","
       "\"line\\nbreak "
       "\\\"quoted\\\" "
       "\u00e9\u4e2d\U0001F600\"],[1.5,7,-123456789.0,1e+300],[true,false],[\"#Div0\","
       "\"#NA\",\"#Name\",\"#Null\",\"#Num\",\"#Ref\",\"#Value\",\"#GettingData\"],[\"2023-03-15\","
       "\"2023-03-15 12:00\",\"1900-01-01 12:00\",0.25],[3,\"ab\",true,\"#Div0\"]],\"truncated\":"
       "false},{\"name\":\"Empty\",\"rows\":[],\"truncated\":false},{\"name\":\"Hidden\",\"rows\":["
       "["
       "\"hidden\"]],\"truncated\":false},{\"name\":\"FromC3\",\"rows\":[[\"corner\"],[null,2]],"
       "\"truncated\":false}]}"},
      {"ods/prefixes.ods", "plan.ods",
       "{\"saveAs\":\"" + dir.file("plan.xlsx") +
           "\",\"sheets\":[{\"name\":\"Odd & prefixed\",\"rows\":[[4.0,\"text   here\",true]],"
           "\"truncated\":false}]}"},
      {"ods/libre1904.ods", "mac.ods",
       "{\"saveAs\":\"" + dir.file("mac.xlsx") +
           "\",\"sheets\":[{\"name\":\"Dates1904\",\"rows\":[[\"1904-01-01\"],[\"2023-03-15T12:00:"
           "00\"]],\"truncated\":false}]}"},
      {"ods/utf16.ods", "utf16.ods",
       "{\"saveAs\":\"" + dir.file("utf16.xlsx") +
           "\",\"sheets\":[{\"name\":\"Café 日本\",\"rows\":[[\"😀 𐐀 Ж\",2.5,\"2023-03-15\"]],"
           "\"truncated\":false},{\"name\":\"Zwei\",\"rows\":[[\"Café 日本\"]],\"truncated\":"
           "false}]}"},
  };
  for (const auto& c : cases) {
    std::string path = dir.file(c.name);
    write_file(path, read_file(fixture(c.fixture)));
    ToolRun run = run_tool({"sheet-read", path});
    EXPECT_EQ(run.status, 0) << c.fixture << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.fixture;
    EXPECT_EQ(run.out, c.document) << c.fixture;
  }
}

TEST(XlsbOdsSheetRead, LongSheetsAreCutAt2000Rows) {
  for (const char* f : {"xlsb/long.xlsb", "ods/long.ods"}) {
    ToolRun run = run_tool({"sheet-read", fixture(f)});
    ASSERT_EQ(run.status, 0) << f << ": " << run.err;
    const std::string last = "[1999.0,\"row 1999\"]],\"truncated\":true}]}";
    ASSERT_GE(run.out.size(), last.size());
    EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last) << f;
  }
}

TEST(XlsbOdsSheetRead, RefusedFilesGiveOneMessage) {
  struct Case {
    std::string fixture, message;
  };
  const Case cases[] = {
      {"xlsb/encrypted.xlsb",
       "Couldn't read the workbook: Xlsb error: the workbook is password protected"},
      {"xlsb/not_a_zip.xlsb",
       "Couldn't read the workbook: Xlsb error: not a ZIP archive (no central directory found)"},
      {"ods/encrypted.ods",
       "Couldn't read the workbook: Ods error: the workbook is password protected"},
      {"ods/xlsx_inside.ods",
       "Couldn't read the workbook: Ods error: not an OpenDocument file (the package is an Office "
       "Open XML workbook)"},
      {"ods/missing.ods",
       "Couldn't read the workbook: Ods error: I/O error: No such file or directory (os error 2)"},
      {"xlsb/missing.xlsb",
       "Couldn't read the workbook: Xlsb error: I/O error: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    ToolRun run = run_tool({"sheet-read", fixture(c.fixture)});
    EXPECT_EQ(run.status, 1) << c.fixture;
    EXPECT_EQ(run.out, "") << c.fixture;
    EXPECT_EQ(run.err, c.message + "\n") << c.fixture;
  }
}

}  // namespace
}  // namespace tavok::test
