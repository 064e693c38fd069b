// Hostile Office Open XML workbooks of about 1 MiB: members that inflate a
// thousand times, declared ranges of the whole sheet, shared-string tables
// of millions of entries, many sheets on one part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "limits/bounded_run.h"
#include "limits/package_builder.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

BoundedRun read_package(const std::string& bytes, const Bounds& bounds, const std::string& what) {
  TempDir dir;
  write_file(dir.file("x.xlsx"), bytes);
  BoundedRun run = run_bounded({"sheet-read", dir.file("x.xlsx")}, "", bounds);
  expect_bounded(run, bounds, what);
  return run;
}

const std::string kSheet1 = "xl/worksheets/sheet1.xml";

std::string sheet_xml(const std::string& inner) {
  return worksheet_head() + inner + worksheet_tail();
}

ZipMember shared_strings(const std::string& prefix, const std::string& unit, std::size_t count,
                         const std::string& suffix) {
  return repeated(
      "xl/sharedStrings.xml",
      std::string("<?xml version=\"1.0\"?><sst xmlns=\"") + kSpreadsheetMain + "\">" + prefix, unit,
      count, suffix + "</sst>");
}

const std::string kOneSharedCell = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";

TEST(XlsxLimits, WholeSheetRangeDeclared) {
  // The dimension and two cells span all 1048576 x 16384 cells; only the
  // rows within reach of the first 2000 are kept, and those are trimmed.
  std::string bytes = xlsx_package(
      {"worksheets/sheet1.xml"},
      {deflated(kSheet1, std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") +
                             kSpreadsheetMain +
                             "\"><dimension ref=\"A1:XFD1048576\"/><sheetData>"
                             "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                             "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>" +
                             worksheet_tail())});
  BoundedRun run = read_package(bytes, {}, "xlsx: cells at A1 and XFD1048576");
  EXPECT_EQ(run.out, "{\"sheets\":[{\"name\":\"S1\",\"rows\":[[1.0]],\"truncated\":true}]}");
}

TEST(XlsxLimits, TwoThousandRowsAcrossAllColumns) {
  // The largest document a sheet can give: 2000 rows of 16384 cells, most
  // of them null. Its text is 156 MiB, which the job holds once.
  std::string rows;
  for (int r = 1; r <= 2001; ++r) {
    std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c><c r=\"XFD" + n +
            "\"><v>2</v></c></row>";
  }
  Bounds bounds{3.0, 384};
  BoundedRun run =
      read_package(xlsx_package({"worksheets/sheet1.xml"}, {deflated(kSheet1, sheet_xml(rows))}),
                   bounds, "xlsx: 2001 rows reaching column XFD");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.size(), 163840052u);
  const std::string end = "null,2.0]],\"truncated\":true}]}";
  EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);
}

// A document of a few MiB is read under a cap on address space far below
// the document limit: the room taken for the whole limit at once is an
// offer the tool does without when the cap refuses it.
TEST(XlsxLimits, ModestDocumentUnderATightAddressSpace) {
  if (kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizers";
  std::string rows;
  for (int r = 1; r <= 2000; ++r) {
    std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c><c r=\"ZZ" + n +
            "\"><v>2</v></c></row>";
  }
  const std::string book =
      xlsx_package({"worksheets/sheet1.xml"}, {deflated(kSheet1, sheet_xml(rows))});
  Bounds roomy;
  BoundedRun full = read_package(book, roomy, "xlsx: 2000 rows to column ZZ");
  ASSERT_EQ(full.status, 0) << full.err;
  ASSERT_GT(full.out.size(), std::size_t{4} << 20);
  Bounds tight;
  tight.address_space_mib = 160;
  BoundedRun capped =
      read_package(book, tight, "xlsx: 2000 rows to column ZZ, 160 MiB of address space");
  EXPECT_EQ(capped.status, 0) << capped.err;
  EXPECT_TRUE(capped.out == full.out);
}

// Memory follows the output: sheets that list one part are read once and
// their text copied within the document, which is given its room once it
// is large instead of doubling; a document that would pass 512 MiB is
// refused before it is written past that.
TEST(XlsxLimits, SheetsSharingAWidePart) {
  std::string rows;
  for (int r = 1; r <= 2000; ++r) {
    std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c><c r=\"XFD" + n +
            "\"><v>2</v></c></row>";
  }
  const ZipMember part = deflated(kSheet1, sheet_xml(rows));
  // Three sheets: 468 MiB of text, at most 64 MiB more.
  BoundedRun three =
      read_package(xlsx_package(std::vector<std::string>(3, "worksheets/sheet1.xml"), {part}),
                   {6.0, 468 + 64}, "xlsx: three sheets on one part reaching column XFD");
  EXPECT_EQ(three.status, 0) << three.err;
  // Each sheet's object is that of the 2001-row test, its "truncated" false
  // (one byte longer); commas between them, and the document's 13 bytes.
  const std::size_t sheet = 163840052u - 13 + 1;
  EXPECT_EQ(three.out.size(), 3 * sheet + 2 + 13);
  const std::string end = "null,2.0]],\"truncated\":false}]}";
  EXPECT_EQ(three.out.substr(three.out.size() - end.size()), end);
  three = BoundedRun{};
  // Eight sheets would pass 512 MiB.
  BoundedRun eight =
      read_package(xlsx_package(std::vector<std::string>(8, "worksheets/sheet1.xml"), {part}),
                   {6.0, 512 + 64}, "xlsx: eight sheets on one part reaching column XFD");
  EXPECT_EQ(eight.err, "Couldn't read the workbook: the document would be larger than 512 MiB\n");
}

TEST(XlsxLimits, OneLongSharedStringInManyCells) {
  // One shared string of 1 MiB in 12000 cells: held once, and the 12 GB
  // document is refused once its text reaches the limit.
  std::string rows;
  for (int r = 1; r <= 1000; ++r) {
    std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\">";
    for (char c = 'A'; c < 'A' + 12; ++c)
      rows += std::string("<c r=\"") + c + n + "\" t=\"s\"><v>0</v></c>";
    rows += "</row>";
  }
  BoundedRun run =
      read_package(xlsx_package({"worksheets/sheet1.xml"},
                                {deflated(kSheet1, sheet_xml(rows)),
                                 shared_strings("<si><t>", std::string(kMiB, 'a'), 1, "</t></si>")},
                                true),
                   {4.0, 512 + 64}, "xlsx: a 1 MiB shared string in 12000 cells");
  EXPECT_EQ(run.err, "Couldn't read the workbook: the document would be larger than 512 MiB\n");
}

TEST(XlsxLimits, CellsBeyondTheLargestSheetAreLeftOut) {
  // A reference far past column XFD or row 1048576 would otherwise stretch
  // one row to hundreds of millions of nulls from a few bytes of input.
  std::string rows =
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"ZZZZZZ1\"><v>2</v></c>"
      "<c r=\"XFE1\"><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"B2\"><v>4</v></c></row>"
      "<row r=\"1048577\"><c r=\"A1048577\"><v>5</v></c></row>"
      "<row r=\"4000000000\"><c r=\"A4000000000\"><v>6</v></c></row>";
  BoundedRun run =
      read_package(xlsx_package({"worksheets/sheet1.xml"}, {deflated(kSheet1, sheet_xml(rows))}),
                   {}, "xlsx: cells beyond the sheet's limits");
  EXPECT_EQ(run.out,
            "{\"sheets\":[{\"name\":\"S1\",\"rows\":[[1.0],[null,4.0]],\"truncated\":false}]}");
}

TEST(XlsxLimits, OneSharedStringOfAGibibyte) {
  // The XML reader holds a text piece of up to 256 MiB before it gives up.
  Bounds bounds{2.0, 320};
  BoundedRun run = read_package(
      xlsx_package({"worksheets/sheet1.xml"},
                   {deflated(kSheet1, sheet_xml(kOneSharedCell)),
                    shared_strings("<si><t>", std::string(kMiB, 'a'), 1024, "</t></si>")},
                   true),
      bounds, "xlsx: one shared string inflating to 1 GiB");
  EXPECT_EQ(run.status, 1);
}

// Members that inflate a thousand times, and many sheets on one large part.
// A gibibyte is within the job's inflation budget, so each is read to its
// end: the time is that of reading a gibibyte of cells, the memory stays
// flat. White space between cells is one text piece to the XML reader,
// which holds up to 256 MiB of it before it gives up on the sheet; a
// shared-string table of 80 million entries passes the table's limit and
// fails the workbook.
TEST(XlsxLimits, InflationBombs) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;  // the start of the document, or of the message
    Bounds bounds;
  };
  const std::string dropped = "{\"sheets\":[]}";
  const std::string read = "{\"sheets\":[{\"name\":\"S1\",\"rows\":";
  const std::vector<std::string> one = {"worksheets/sheet1.xml"};
  const Case cases[] = {
      {"xlsx: 1 GiB of white space in sheetData",
       xlsx_package(one, {repeated(kSheet1, worksheet_head(), std::string(kMiB, ' '), 1024,
                                   worksheet_tail())}),
       dropped,
       {8.0, 320}},
      {"xlsx: one cell repeated to 1 GiB",
       xlsx_package(one, {repeated(kSheet1, worksheet_head() + "<row r=\"1\">",
                                   repeat("<c r=\"A1\"><v>1</v></c>", kMiB), kBombMiB,
                                   "</row>" + worksheet_tail())}),
       read + "[[1.0]]",
       {16.0, 256}},
      {"xlsx: empty rows to 1 GiB",
       xlsx_package(one, {repeated(kSheet1, worksheet_head(), repeat("<row/>", kMiB), kBombMiB,
                                   worksheet_tail())}),
       read + "[]",
       // 6.5-7.5 s on a quiet machine, 10-11 s of processor time while
       // other jobs share its cores.
       {16.0, 256}},
      {"xlsx: empty shared strings to 1 GiB",
       xlsx_package(one,
                    {deflated(kSheet1, sheet_xml(kOneSharedCell)),
                     shared_strings("", repeat("<si><t/></si>", kMiB), 1024, "")},
                    true),
       "Couldn't read the workbook: Xlsx error: ",
       {8.0, 256}},
      // Every sheet lists the one part, which is read once.
      {"xlsx: 20000 sheets on one part of 50 MiB",
       xlsx_package(
           std::vector<std::string>(20000, "worksheets/sheet1.xml"),
           {repeated(kSheet1, worksheet_head(), repeat("<row/>", kMiB), 50, worksheet_tail())}),
       read + "[]",
       {8.0, 256}},
  };
  for (const Case& c : cases) {
    BoundedRun run = read_package(c.bytes, c.bounds, c.what);
    EXPECT_EQ((run.status == 0 ? run.out : run.err).substr(0, c.expected.size()), c.expected)
        << c.what << ": " << run.err;
  }
}

}  // namespace
}  // namespace tavok::test
