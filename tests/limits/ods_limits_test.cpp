// Hostile OpenDocument spreadsheets of about 1 MiB: repeat counts that cover
// the whole sheet, and content that inflates a thousand times.
#include <gtest/gtest.h>

#include <string>

#include "limits/bounded_run.h"
#include "limits/package_builder.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

const std::string kHead =
    "<?xml version=\"1.0\"?><office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "office:version=\"1.2\"><office:body><office:spreadsheet>";
const std::string kTail = "</office:spreadsheet></office:body></office:document-content>";

std::string ods(const ZipMember& content) {
  ZipMember mimetype = deflated("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
  return zip_archive({mimetype, content});
}

BoundedRun read_ods(const std::string& bytes, const Bounds& bounds, const std::string& what) {
  TempDir dir;
  write_file(dir.file("x.ods"), bytes);
  BoundedRun run = run_bounded({"sheet-read", dir.file("x.ods")}, "", bounds);
  expect_bounded(run, bounds, what);
  return run;
}

const std::string kFloat = "office:value-type=\"float\" office:value=\"1\"";

TEST(OdsLimits, RepeatsOverTheWholeSheet) {
  struct Case {
    const char* what;
    std::string tables;
    std::string expected;
  };
  const std::string s = "{\"saveAs\":\"";
  const Case cases[] = {
      {"ods: empty cells repeated over the whole sheet",
       "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1048576\">"
       "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
       "</table:table>",
       "\"sheets\":[{\"name\":\"T\",\"rows\":[],\"truncated\":false}]}"},
      {"ods: a value in the last cell after repeats",
       "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1048575\">"
       "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
       "<table:table-row><table:table-cell table:number-columns-repeated=\"16383\"/>"
       "<table:table-cell " +
           kFloat + "/></table:table-row></table:table>",
       "\"sheets\":[{\"name\":\"T\",\"rows\":[[1.0]],\"truncated\":false}]}"},
      {"ods: a value repeated down one column of every row",
       "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1048576\">"
       "<table:table-cell " +
           kFloat + "/></table:table-row></table:table>",
       "\"truncated\":true}]}"},
      {"ods: repeat counts far beyond the sheet",
       "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"99999999999\">"
       "<table:table-cell table:number-columns-repeated=\"99999999999\"/><table:table-cell " +
           kFloat + "/></table:table-row></table:table>",
       "\"truncated\":false}]}"},
  };
  for (const Case& c : cases) {
    BoundedRun run = read_ods(ods(deflated("content.xml", kHead + c.tables + kTail)), {}, c.what);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    ASSERT_GE(run.out.size(), c.expected.size()) << c.what;
    EXPECT_EQ(run.out.substr(run.out.size() - c.expected.size()), c.expected) << c.what;
  }
}

TEST(OdsLimits, ThousandsOfSmallTables) {
  std::string tables;
  for (int i = 0; tables.size() < kMiB; ++i) {
    tables += "<table:table table:name=\"T" + std::to_string(i) +
              "\"><table:table-row><table:table-cell " + kFloat +
              "/></table:table-row></table:table>";
  }
  BoundedRun run = read_ods(ods(deflated("content.xml", kHead + tables + kTail)), {},
                            "ods: 1 MiB of one-cell tables");
  EXPECT_EQ(run.status, 0) << run.err;
}

// A float cell repeated over all 1048576 x 16384 cells: the 2001 rows that
// can reach the document are 32.8 million cells, which the grid sink keeps
// as one run per row; the document is 131 MB of text.
TEST(OdsLimits, ValueRepeatedOverTheWholeSheet) {
  std::string table =
      "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1048576\">"
      "<table:table-cell " +
      kFloat +
      " table:number-columns-repeated=\"16384\"/>"
      "</table:table-row></table:table>";
  BoundedRun run = read_ods(ods(deflated("content.xml", kHead + table + kTail)), {2.0, 256},
                            "ods: a value repeated over the whole sheet");
  EXPECT_EQ(run.status, 0) << run.err;
  // 2000 rows of 16384 times 1.0.
  const std::size_t rows_at = run.out.find("\"rows\":") + 7;
  EXPECT_EQ(run.out.rfind(",\"truncated\"") - rows_at, 2 + 2000 * (2 + 16384 * 3 + 16383) + 1999);
  const std::string end = "1.0,1.0]],\"truncated\":true}]}";
  EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);
}

// Four sheets of 5000 rows, each row a value repeated over all 16384
// columns: 500 MiB of text, which costs at most 64 MiB more.
TEST(OdsLimits, FourSheetsOfFullWidthRepeats) {
  // Under sanitizers, one sheet of the four (its memory bounds are loose
  // there anyway).
  const int sheets = kSanitized ? 1 : 4;
  std::string tables;
  for (int t = 1; t <= sheets; ++t) {
    tables += "<table:table table:name=\"T" + std::to_string(t) +
              "\"><table:table-row table:number-rows-repeated=\"5000\"><table:table-cell " +
              kFloat + " table:number-columns-repeated=\"16384\"/></table:table-row></table:table>";
  }
  BoundedRun run = read_ods(ods(deflated("content.xml", kHead + tables + kTail)), {8.0, 500 + 64},
                            "ods: four sheets of 16384-column repeats");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GT(run.out.size(), sheets * 125u * kMiB);
}

// A gibibyte is within the job's inflation budget: content.xml is read to
// its end, in the time that a gibibyte of rows takes, with memory flat.
TEST(OdsLimits, ContentInflatingToAGibibyte) {
  BoundedRun run =
      read_ods(ods(repeated("content.xml", kHead + "<table:table table:name=\"T\">",
                            repeat("<table:table-row><table:table-cell/></table:table-row>", kMiB),
                            kBombMiB, "</table:table>" + kTail)),
               {8.0, 256}, "ods: empty rows inflating to 1 GiB");
  const std::string sheets = "\"sheets\":[{\"name\":\"T\",\"rows\":[],\"truncated\":false}]}";
  ASSERT_GE(run.out.size(), sheets.size()) << run.err;
  EXPECT_EQ(run.out.substr(run.out.size() - sheets.size()), sheets);
}

}  // namespace
}  // namespace tavok::test
