// sheet-read on legacy workbooks, end to end: the document, the mark, and
// one message with status 1 for files the reader refuses.
#include <gtest/gtest.h>

#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "xls_builder.h"

namespace tavok::test {
namespace {

// The fixture is copied first because saveAs is derived from the input path: plan.xls becomes
// plan.xlsx in the same directory. The whole output is compared, so key order and number form
// count as well: 42 was read as an integer, 3.0 as a floating-point value. On the second sheet "x"
// sits in C3, yet comes out as the first value of the first row, since empty rows and columns
// before the data are dropped.
TEST(XlsSheetRead, DocumentOfALibreOfficeWorkbook) {
  TempDir dir;
  std::string path = dir.file("plan.xls");
  write_file(path, read_file(fixture("xls/lo_biff8.xls")));
  ToolRun run = run_tool({"sheet-read", path});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "{\"saveAs\":\"" + dir.file("plan.xlsx") +
                         "\",\"sheets\":[{\"name\":\"Values\",\"rows\":[[\"caf\xC3\xA9\",42,2.25,"
                         "true],[3.0,\"abcd\",true,\"#Div0\",\"\",\"#NA\"],[\"2023-03-15 "
                         "12:00\"]],\"truncated\":false},{\"name\":\"Second\",\"rows\":[[\"x\"]],"
                         "\"truncated\":false}]}");
}

TEST(XlsSheetRead, DatesInTheTwoSystemsAndTheRowLimit) {
  ToolRun dates = run_tool({"sheet-read", fixture("xls/xlwt_1904.xls")});
  // Under the 1904 system serial 0 is 1904-01-01 and 45000.5 is 2027-03-16 12:00, 1462 days later
  // than the same serial in the 1900 system. The last cell holds 45000.5 without a date format and
  // stays a number.
  ASSERT_EQ(dates.status, 0) << dates.err;
  EXPECT_NE(dates.out.find("[[\"1904-01-01\",\"2027-03-16 12:00\",45000.5]]"), std::string::npos)
      << dates.out;
  ToolRun types = run_tool({"sheet-read", fixture("xls/xlwt_types.xls")});
  ASSERT_EQ(types.status, 0) << types.err;
  // The third value is a duration of 1.5 days, written as the date with that serial: 1900-01-01
  // 12:00.
  EXPECT_NE(types.out.find("[\"2023-03-15 12:00\",\"2023-03-15\",\"1900-01-01 12:00\",2.5]"),
            std::string::npos);
  // The sheet has C3 and E5 only. Output starts at C3, the empty row 4 is kept as [], and row 5
  // gets two nulls so that 5 keeps its column. Nulls after the last value of a row are not
  // written.
  EXPECT_NE(types.out.find("{\"name\":\"Offset\",\"rows\":[[\"C3\"],[],[null,null,5]]"),
            std::string::npos);
  // The sheet has 2100 rows numbered from 0, so ending at 1999 means that 2000 were written and
  // the mark was set.
  EXPECT_NE(types.out.find("[1998],[1999]],\"truncated\":true}"), std::string::npos);
}

// Hand-built workbooks (tests/fixtures/xls/make_biff.py) read as xlrd reads
// them.
TEST(XlsSheetRead, HandBuiltRecords) {
  // Serves as both rows of each formula fixture, so old and current records must give identical
  // output for numbers, dates, texts, booleans, errors and the empty text.
  const std::string formulas = "[2.5,\"2023-03-15 12:00\",\"cached text\",true,\"#Div0\",\"\",9.0]";
  const std::pair<const char*, std::string> cases[] = {
      // Tone marks of code page 1258 are combining characters after their
      // letter; ASCII letters stay themselves.
      {"xls/excel5_cp1258.xls",
       "{\"saveAs\":\"" + fixture("xls/excel5_cp1258.xlsx") +
           "\",\"sheets\":[{\"name\":\"Vi\u00ea\u0323t Nam\",\"rows\":[[\"Ti\u00ea\u0301ng "
           "Vi\u00ea\u0323t\",\"H\u00e0 N\u00f4\u0323i 2024\"],[\"ASCII only: Saigon\",7.0],"
           "[\"\u0110\u01b0\u01a1\u0300ng ph\u00f4\u0301\"]],\"truncated\":false},{\"name\":"
           "\"S\u00e0i Go\u0300n\",\"rows\":[[\"H\u00e0 N\u00f4\u0323i\"]],\"truncated\":false}]}"},
      // The first row holds Excel 4 FORMULA records, the second the same
      // results in current ones.
      {"xls/old_formula.xls", "{\"saveAs\":\"" + fixture("xls/old_formula.xlsx") +
                                  "\",\"sheets\":[{\"name\":\"Formulas\",\"rows\":[" + formulas +
                                  "," + formulas + "],\"truncated\":false}]}"},
      {"xls/old_formula5.xls", "{\"saveAs\":\"" + fixture("xls/old_formula5.xlsx") +
                                   "\",\"sheets\":[{\"name\":\"Formulas\",\"rows\":[" + formulas +
                                   "," + formulas + "],\"truncated\":false}]}"},
  };
  for (const auto& [file, document] : cases) {
    ToolRun run = run_tool({"sheet-read", fixture(file)});
    EXPECT_EQ(run.status, 0) << file << ": " << run.err;
    EXPECT_EQ(run.out, document) << file;
  }
}

TEST(XlsSheetRead, Excel5TextsThroughTheirCodePage) {
  // The released binary is linked statically: the code-page converters
  // must still load.
  TempDir dir;
  struct Case {
    std::uint16_t codepage;
    std::string bytes;
    const char* utf8;
  };
  const Case cases[] = {{1252, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
                        {1251, "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
                        {932, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
                        {1258, "Vi\xEA\xF2t", "Vi\xC3\xAA\xCC\xA3t"},
                        {10079, "\xDE\x97r\xDDur", "\xC3\x9E\xC3\xB3r\xC3\xB0ur"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codepage);
    // The older LABEL form: a 16-bit length, then raw bytes in the workbook's code page. The
    // length counts bytes and not characters, so the 932 case states 4 for its two characters.
    std::string body =
        rec(0x0204, cell_head(0, 0) + le16s(static_cast<std::uint32_t>(c.bytes.size())) + c.bytes);
    // Record 0x0042 names the code page for the whole workbook. The same bytes serve as sheet name
    // and cell text, so both conversions are checked at once.
    std::string stream =
        workbook_stream(rec(0x0042, le16s(c.codepage)), {{c.bytes, body}}, /*biff5=*/true);
    // Workbooks of this older kind keep their stream under "Book" and not "Workbook".
    write_file(dir.file("old.xls"), xls_file(stream, "Book"));
    ToolRun run = run_tool({"sheet-read", dir.file("old.xls")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "{\"saveAs\":\"" + dir.file("old.xlsx") + "\",\"sheets\":[{\"name\":\"" +
                           c.utf8 + "\",\"rows\":[[\"" + c.utf8 + "\"]],\"truncated\":false}]}");
  }
}

TEST(XlsSheetRead, RefusedFilesGiveOneMessage) {
  TempDir dir;
  // Record 0x002F marks an encrypted workbook. Its 52 bytes after the type are filler, so the
  // refusal can't depend on valid key data.
  std::string filepass = rec(0x002F, le16s(1) + std::string(52, 'x'));
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // The first two cases must give the same message, one from a built record and one from a real
  // encrypted file. At 3000 bytes the allocation table can still be read but the directory chain
  // runs past the cut, so the message names the directory.
  const Case cases[] = {
      {"encrypted", xls_file(workbook_stream(filepass, {{"S", ""}})),
       "Couldn't read the workbook: Xls error: the workbook is password protected\n"},
      {"saved with a password by LibreOffice", read_file(fixture("xls/lo_encrypted.xls")),
       "Couldn't read the workbook: Xls error: the workbook is password protected\n"},
      {"Office Open XML under .xls", read_file(fixture("xls/xlsx_named.xls")),
       "Couldn't read the workbook: Xls error: not a compound document (bad signature)\n"},
      {"truncated", read_file(fixture("xls/lo_biff8.xls")).substr(0, 3000),
       "Couldn't read the workbook: Xls error: directory: a sector chain points outside the file "
       "(damaged or truncated)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("b.xls"), c.bytes);
    ToolRun run = run_tool({"sheet-read", dir.file("b.xls")});
    EXPECT_EQ(run.status, 1);
    // A refused file must leave standard output empty, so a caller never mistakes part of a
    // document for a result.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
}

}  // namespace
}  // namespace tavok::test
