// sheet-read end to end: the exact bytes on standard output and the exact
// messages on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

// The status check carries the tool's own message, so an unexpected refusal shows its reason.
// Output is compared whole: the document ends at its closing brace, with no newline after it.
void expect_output(const ToolRun& r, const std::string& out) {
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, out);
}

// A failure must leave standard output empty, so no part of a document may be printed before the
// error is known. Callers pass the message without its final newline.
void expect_error(const ToolRun& r, const std::string& message) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, message + "\n");
}

// Both name and rows are pasted in as they are, so callers pass text that is already escaped for
// JSON. Key order and the absence of spaces matter, because the result is compared byte for byte.
std::string one_sheet(const std::string& name, const std::string& rows, bool truncated = false) {
  return "{\"sheets\":[{\"name\":\"" + name + "\",\"rows\":" + rows +
         ",\"truncated\":" + (truncated ? "true" : "false") + "}]}";
}

ToolRun read(const std::string& path) {
  return run_tool({"sheet-read", path});
}

TEST(SheetReadCsv, CommittedFixtures) {
  expect_output(read(fixture("sheet_read/prices.csv")),
                one_sheet("prices", "[[\"item\",\"price\"],[\"tea\",2.5],[\"milk\",\"\"]]"));
  // Commas are plain text in a tab-separated file, and 007 stays a string, since a number would
  // lose its zeros.
  expect_output(read(fixture("sheet_read/notes.tsv")),
                one_sheet("notes",
                          "[[\"name\",\"note\",\"qty\"],[\"a, b\",\"x,y\",42],"
                          "[\"multi\\nline\",\"say \\\"hi\\\"\",\"007\"]]"));
  expect_error(read(fixture("sheet_read/bad_utf8.csv")),
               "The file isn't valid CSV: CSV parse error: record 2 (line 3, field: 0, byte: 4): "
               "invalid utf-8: invalid UTF-8 in field 0 near byte index 0");
}

struct CsvCase {
  std::string name;  // file name in a fresh directory
  std::string data;
  std::string out;
};

class SheetReadDelimited : public ::testing::TestWithParam<CsvCase> {};

TEST_P(SheetReadDelimited, ExactDocument) {
  TempDir dir;
  write_file(dir.file(GetParam().name), GetParam().data);
  expect_output(read(dir.file(GetParam().name)), GetParam().out);
}

// In types.csv a plus sign or leading zeros keep a field as text, 1e999 stays text because it
// overflows a double, and 1e-999 underflows to 0.0. Quotes do not make text, so "1" gives 1, and
// spaces are dropped around 42 but kept around x. In big.csv the first value is the largest signed
// 64-bit integer, and one more becomes a double. The blank line in ragged.csv gives no row, and
// rows keep their own lengths. The unicode.csv literal is split because \x83 followed directly by
// 12 would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetReadDelimited,
    ::testing::Values(
        CsvCase{"empty.csv", "", one_sheet("empty", "[]")},
        CsvCase{"bom.csv", "\xEF\xBB\xBF", one_sheet("bom", "[]")},
        CsvCase{"blank.csv", "\n\r\n\r", one_sheet("blank", "[]")},
        CsvCase{"data.CSV", "a,1\r\nb,-2", one_sheet("data", "[[\"a\",1],[\"b\",-2]]")},
        CsvCase{"data.Tsv", "a,1\t2\n", one_sheet("data", "[[\"a,1\",2]]")},
        CsvCase{"archive.2024.csv", "x", one_sheet("archive.2024", "[[\"x\"]]")},
        CsvCase{"..csv", "x", one_sheet(".", "[[\"x\"]]")},
        CsvCase{"types.csv", "+5,-5,007,0,0.50,1e3,NaN,inf,1e999,1e-999,\"1\", 42 , x \n",
                one_sheet("types",
                          "[[\"+5\",-5,\"007\",0,0.5,1000.0,\"NaN\",\"inf\",\"1e999\",0.0,1,42,"
                          "\" x \"]]")},
        CsvCase{"big.csv", "9223372036854775807,9223372036854775808,0.1,1e16,0.000001",
                one_sheet("big", "[[9223372036854775807,9.223372036854776e+18,0.1,1e+16,1e-6]]")},
        CsvCase{"escape.csv", "\"tab\there\",\x01,\\,\"\"\"\"",
                one_sheet("escape", "[[\"tab\\there\",\"\\u0001\",\"\\\\\",\"\\\"\"]]")},
        CsvCase{"ragged.csv", "a\nb,c,d\n\ne,\n",
                one_sheet("ragged", "[[\"a\"],[\"b\",\"c\",\"d\"],[\"e\",\"\"]]")},
        CsvCase{"cr.csv", "a,b\rc,d\r", one_sheet("cr", "[[\"a\",\"b\"],[\"c\",\"d\"]]")},
        CsvCase{"unicode.csv",
                "caf\xC3\xA9,\xE2\x80\x83"
                "12\xE3\x80\x80",
                one_sheet("unicode", "[[\"caf\xC3\xA9\",12]]")}));

std::string numbered_records(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + "\n";
  return s;
}

// Gives the rows expected from numbered_records(n): for n = 3 that is [[1],[2],[3]].
std::string numbered_rows(int n) {
  std::string s = "[";
  for (int i = 1; i <= n; ++i) s += (i > 1 ? ",[" : "[") + std::to_string(i) + "]";
  return s + "]";
}

// The limit is 2000 rows. A file of exactly 2000 records is not truncated, so the flag depends on
// finding one more record, which is read but not printed.
TEST(SheetReadCsv, RowLimit) {
  TempDir dir;
  write_file(dir.file("r2000.csv"), numbered_records(2000));
  expect_output(read(dir.file("r2000.csv")), one_sheet("r2000", numbered_rows(2000), false));
  write_file(dir.file("r2001.csv"), numbered_records(2001));
  expect_output(read(dir.file("r2001.csv")), one_sheet("r2001", numbered_rows(2000), true));
  // Bytes after the 2001st record are never read.
  write_file(dir.file("tail.csv"), numbered_records(2001) + "\xFF\n");
  expect_output(read(dir.file("tail.csv")), one_sheet("tail", numbered_rows(2000), true));
  // The 2001st record itself is read, so it must be UTF-8.
  write_file(dir.file("last.csv"), numbered_records(2000) + "\xFF\n");
  // The byte is where the record starts: 9 lines of 2 bytes, 90 of 3, 900 of 4 and 1001 of 5 make
  // 18 + 270 + 3600 + 5005 = 8893.
  expect_error(read(dir.file("last.csv")),
               "The file isn't valid CSV: CSV parse error: record 2000 (line 2001, field: 0, "
               "byte: 8893): invalid utf-8: invalid UTF-8 in field 0 near byte index 0");
}

TEST(SheetReadCsv, Failures) {
  TempDir dir;
  expect_error(read(dir.file("data.csv")),
               "Couldn't open the file: No such file or directory (os error 2)");
  std::filesystem::create_directory(dir.file("data.csv"));
  // On Linux a directory can be opened for reading and only the read fails, so the message is the
  // one for bad content, not the one for a failed open.
  expect_error(read(dir.file("data.csv")),
               "The file isn't valid CSV: Is a directory (os error 21)");
  std::filesystem::create_directory(dir.file("data.tsv"));
  expect_error(read(dir.file("data.tsv")),
               "The file isn't valid TSV: Is a directory (os error 21)");
  write_file(dir.file("bad.tsv"), "ok\tfine\n\"x\ty\"\tcaf\xE9\n");
  // The first line takes 8 bytes, so record 1 starts at byte 8. The quoted tab does not split its
  // field, which leaves the bad byte in field 1, at index 3 after "caf".
  expect_error(read(dir.file("bad.tsv")),
               "The file isn't valid TSV: CSV parse error: record 1 (line 2, field: 1, byte: 8): "
               "invalid utf-8: invalid UTF-8 in field 1 near byte index 3");
  expect_error(read(dir.file("sub/none.csv")),
               "Couldn't open the file: No such file or directory (os error 2)");
  write_file(dir.file("x.csv"), "a");
  // x.csv is a regular file used here as a directory, so the system error differs from that of a
  // missing directory.
  expect_error(read(dir.file("x.csv") + "/inner.csv"),
               "Couldn't open the file: Not a directory (os error 20)");
}

// A path without a csv or tsv extension goes to the workbook readers, even when its content is
// comma-separated text.
TEST(SheetReadWorkbook, PathsThatNoReaderOpens) {
  TempDir dir;
  const std::string kNoFormat = "Couldn't read the workbook: Cannot detect file format";
  expect_error(read(""), kNoFormat);
  write_file(dir.file("data.txt"), "item,price\ntea,2.5\n");
  expect_error(read(dir.file("data.txt")), kNoFormat);
  write_file(dir.file("plain"), "item,price\ntea,2.5\n");
  expect_error(read(dir.file("plain")), kNoFormat);
  write_file(dir.file(".csv"), "item,price\n");  // no extension: its only dot comes first
  expect_error(read(dir.file(".csv")), kNoFormat);
  // A missing file gets the same message, since no extension picks a reader whose open error could
  // be shown.
  expect_error(read(dir.file("missing.bin")), kNoFormat);
}

// What the message of a reader chosen by the extension begins with.
void expect_reader_error(const ToolRun& r, const std::string& prefix) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // With position 0, rfind can match only at the start, so this tests a prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(r.err.rfind("Couldn't read the workbook: " + prefix, 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(SheetReadWorkbook, ReaderChosenByTheExtensionHasNoFallback) {
  TempDir dir;
  const std::string text = "item,price\n";
  const std::pair<const char*, const char*> cases[] = {
      {"t.xls", "Xls error: "},   {"t.xla", "Xls error: "},   {"t.xlsx", "Xlsx error: "},
      {"t.xlsm", "Xlsx error: "}, {"t.xlam", "Xlsx error: "}, {"t.xlsb", "Xlsb error: "},
      {"t.ods", "Ods error: "},
  };
  // Every file holds the same text, so the prefix alone tells which reader was asked: xla goes
  // with xls, and xlsm and xlam go with xlsx.
  for (auto [name, prefix] : cases) {
    write_file(dir.file(name), text);
    expect_reader_error(read(dir.file(name)), prefix);
  }
}

// Workbook numbers print as doubles, so a whole number is 7.0 where a CSV file gives 7. Gaps
// inside a row are null, and an empty row between filled ones stays as []. Renamed copies of the
// workbook must give this same document.
const std::string kKindsDocument =
    "{\"sheets\":[{\"name\":\"Kinds\",\"rows\":["
    "[\"shared\",\"rich text\",\"inline\",\"formula text\",\"line\\nbreak \\\"quoted\\\"\\ttab\"],"
    "[7.0,2.5,true,false,-0.001],"
    "[\"#Div0\",\"#NA\",\"#Name\",\"#Null\",\"#Num\",\"#Ref\",\"#Value\",\"#GettingData\"],"
    "[\"2023-03-15\",\"2023-03-15 12:00\",\"1900-01-01 12:00\",\"2023-03-15T12:00:00\","
    "\"1900-02-28\",\"1900-03-01\"],"
    "[1.0,2.0,null,null,5.0,6.0],[],[null,\"\"]],\"truncated\":false},"
    "{\"name\":\"Empty\",\"rows\":[],\"truncated\":false},"
    "{\"name\":\"Offset\",\"rows\":[[42.0]],\"truncated\":false}]}";

TEST(SheetReadXlsx, HandWrittenWorkbooks) {
  expect_output(read(fixture("sheet_read/kinds.xlsx")), kKindsDocument);
  // In the 1904 date system serial 0 is 1904-01-01, so a serial means a date 1462 days later than
  // in the 1900 system.
  expect_output(read(fixture("sheet_read/date1904.xlsx")),
                one_sheet("D", "[[\"1904-01-01\",\"2023-03-15 18:00\",0.0]]"));
  expect_output(read(fixture("sheet_read/strict.xlsx")),
                one_sheet("Strict", "[[\"strict\",\"2023-03-15\"]]"));
}

TEST(SheetReadXlsx, OpenpyxlWorkbooks) {
  expect_output(read(fixture("sheet_read/openpyxl.xlsx")),
                "{\"sheets\":[{\"name\":\"Typed\",\"rows\":[[\"name\",\"when\"],"
                "[\"tea\",\"2023-03-15 12:00\",true,3.0]],\"truncated\":false},"
                "{\"name\":\"Blank\",\"rows\":[],\"truncated\":false},"
                "{\"name\":\"Hidden\",\"rows\":[[\"hidden value\"]],\"truncated\":false}]}");
  // 2500 rows whose rows 1500 to 2000 are empty: the empty tail inside the
  // limit is trimmed and the sheet is still truncated.
  std::string rows = "[";
  // Only rows 1 to 1499 are expected, each number with .0 because workbook numbers are doubles.
  for (int i = 1; i <= 1499; ++i) rows += (i > 1 ? ",[" : "[") + std::to_string(i) + ".0]";
  rows += "]";
  expect_output(read(fixture("sheet_read/tall.xlsx")), one_sheet("Tall", rows, true));
}

TEST(SheetReadXlsx, LibreOfficeWorkbook) {
  // The empty quantity lies between filled cells, so null holds its place and the price stays in
  // the third column.
  expect_output(read(fixture("sheet_read/lo.xlsx")),
                one_sheet("lo",
                          "[[\"name\",\"qty\",\"price\",\"when\",\"flag\"],"
                          "[\"tea\",3.0,2.5,\"2023-03-15\",true],"
                          "[\"milk, whole\",null,0.99,\"2023-03-15 12:30\",false]]"));
}

TEST(SheetReadXlsx, ExtensionsAndDetection) {
  TempDir dir;
  const std::string data = read_file(fixture("sheet_read/kinds.xlsx"));
  // Case does not matter in the extension, and for book.bin and book the format has to be found
  // from the content.
  for (const char* name : {"book.XLSX", "book.bin", "book", "book.xlsm", "book.xlam"}) {
    write_file(dir.file(name), data);
    expect_output(read(dir.file(name)), kKindsDocument);
  }
  // Under a legacy name the legacy reader alone is asked, and it refuses.
  write_file(dir.file("book.xls"), data);
  expect_reader_error(read(dir.file("book.xls")), "Xls error: ");
  expect_reader_error(read(fixture("sheet_read/notzip.xlsx")), "Xlsx error: ");
  expect_reader_error(read(fixture("sheet_read/truncated.xlsx")), "Xlsx error: ");
  // Here the extension has picked a reader, so its own open error is reported, unlike for
  // missing.bin above.
  expect_error(read(dir.file("none.xlsx")),
               "Couldn't read the workbook: Xlsx error: I/O error: No such file or directory (os "
               "error 2)");
  write_file(dir.file("trunc.bin"), read_file(fixture("sheet_read/truncated.xlsx")));
  // Detection does not pass on a reader's reason: the same bytes under an xlsx name give an Xlsx
  // error.
  expect_error(read(dir.file("trunc.bin")),
               "Couldn't read the workbook: Cannot detect file format");
}

TEST(SheetReadXlsx, MemberInflatingPastItsDeclaredSize) {
  // The second sheet's member inflates to 16 MB but declares 1000 bytes: it
  // is refused, either as a sheet whose values cannot be read or as a
  // workbook that cannot be read; never read past its declared size.
  ToolRun r = read(fixture("sheet_read/bomb.xlsx"));
  if (r.status == 0) {
    // When only the second sheet is refused, the run still succeeds and the document holds Fine
    // alone.
    expect_output(r, one_sheet("Fine", "[[1.0]]"));
  } else {
    expect_reader_error(r, "Xlsx error: ");
  }
}

}  // namespace
}  // namespace tavok::test
