// Legacy workbooks written by other programs (xlwt, LibreOffice; see
// tests/fixtures/xls/make_xls.py), read through open_workbook_any.
#include <gtest/gtest.h>

#include "formats/workbook.h"
#include "support/cells.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "xls_builder.h"

namespace tavok::test {
namespace {

using Cells = std::map<std::pair<std::uint32_t, std::uint32_t>, std::string>;

// sheets[i] holds the cells of names[i]. Both are empty when the workbook did not open, so tests
// check `names` or the size before they index.
struct Book {
  std::vector<std::string> names;
  std::vector<Cells> sheets;
};

Book read_fixture(const std::string& name) {
  Book b;
  auto wb = open_workbook_any(fixture("xls/" + name));
  // The fatal ASSERT macros need a function returning void, so this one records the failure and
  // returns an empty Book. The streamed error() is evaluated only when the check fails.
  EXPECT_TRUE(wb) << wb.error();
  if (!wb) return b;
  b.names = (*wb)->sheet_names();
  for (std::size_t i = 0; i < b.names.size(); ++i) {
    CellCollector sink;
    auto r = (*wb)->read_sheet(i, sink);
    EXPECT_TRUE(r) << b.names[i] << ": " << r.error();
    // Pushed even after a failed read, to keep the sheets in step with the names.
    b.sheets.push_back(sink.at);
  }
  return b;
}

TEST(XlsFixtures, XlwtValuesOfEveryKind) {
  Book b = read_fixture("xlwt_types.xls");
  ASSERT_EQ(b.names,
            (std::vector<std::string>{"Types", "Empty", "Hidden", "Offset", "Long", "Strings"}));
  // The prefix gives the kind the reader reported. Serials 45000.5 and 1.5 are both plain numbers
  // in the file; the cell's number format makes one a date and the other a duration. 123456789012
  // arrives as "n:" although it is whole, being too large for the 30-bit integer form.
  Cells& t = b.sheets[0];
  // xlwt writes an empty text as a blank cell, so B1 holds nothing.
  Cells want = {
      {{0, 0}, "t:text"},
      {{0, 2}, "t:h\xC3\xA9llo w\xC3\xB6rld \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC"},
      {{0, 3}, "t:line\nbreak"},
      {{1, 0}, "i:7"},
      {{1, 1}, "n:7.5"},
      {{1, 2}, "i:-3"},
      {{1, 3}, "n:1e+300"},
      {{1, 4}, "n:123456789012"},
      {{1, 5}, "n:0.1"},
      {{2, 0}, "b:true"},
      {{2, 1}, "b:false"},
      {{3, 0}, "e:#Null"},
      {{3, 1}, "e:#Div0"},
      {{3, 2}, "e:#Value"},
      {{3, 3}, "e:#Ref"},
      {{3, 4}, "e:#Name"},
      {{3, 5}, "e:#Num"},
      {{3, 6}, "e:#NA"},
      {{4, 0}, "d:45000.5"},
      {{4, 1}, "d:45000"},
      {{4, 2}, "dur:1.5"},
      {{4, 3}, "n:2.5"},
      {{5, 0}, "t:rich text"},
  };
  // Comparing whole maps also catches cells that should not be there, such as one at B1.
  EXPECT_EQ(t, want);
  EXPECT_TRUE(b.sheets[1].empty());
  // Hidden sheets are listed and read like the others.
  EXPECT_EQ(b.sheets[2], (Cells{{{0, 0}, "t:secret"}}));
  EXPECT_EQ(b.sheets[3], (Cells{{{2, 2}, "t:C3"}, {{4, 4}, "i:5"}}));
  const Cells& long_sheet = b.sheets[4];
  EXPECT_EQ(long_sheet.size(), 2100u);
  // The map is ordered by row and then column, so its last key is the bottom row. All 2100 rows
  // arrive here; the limit of 2000 seen in the tool's output is not the reader's.
  EXPECT_EQ(long_sheet.rbegin()->first, std::make_pair(2099u, 0u));
  EXPECT_EQ(long_sheet.rbegin()->second, "i:2099");
}

TEST(XlsFixtures, SharedStringsOverSeveralContinueRecords) {
  // xlwt cuts texts at record boundaries, restating the width; the table
  // here runs over three records.
  Book b = read_fixture("xlwt_types.xls");
  ASSERT_EQ(b.sheets.size(), 6u);
  const Cells& s = b.sheets[5];
  ASSERT_EQ(s.size(), 600u);
  for (std::uint32_t i = 0; i < 600; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "t:s%04u-", i);
    std::string want = head;
    // Text i gets i % 40 trailing characters, Cyrillic when i is divisible by 3 and "x" otherwise:
    // 42 gives "t:s0042-" and two Cyrillic letters, 41 gives one "x". Wide and narrow texts of
    // many lengths thus meet the record boundaries.
    for (std::uint32_t k = 0; k < i % 40; ++k) want += i % 3 == 0 ? "\xD0\x96" : "x";
    // Stops at the first mismatch, as one misread boundary would shift the texts after it.
    ASSERT_EQ(s.at({i, 0}), want) << i;
  }
}

TEST(XlsFixtures, Dates1904) {
  Book b = read_fixture("xlwt_1904.xls");
  ASSERT_EQ(b.sheets.size(), 1u);
  // The serials are passed on unshifted and the tag carries the date system, so the consumer has
  // to apply it.
  EXPECT_EQ(b.sheets[0],
            (Cells{{{0, 0}, "d1904:0"}, {{0, 1}, "d1904:45000.5"}, {{0, 2}, "n:45000.5"}}));
}

TEST(XlsFixtures, LibreOfficeFormulaResults) {
  Book b = read_fixture("lo_biff8.xls");
  ASSERT_EQ(b.names, (std::vector<std::string>{"Values", "Second"}));
  Cells want = {
      {{0, 0}, "t:caf\xC3\xA9"}, {{0, 1}, "i:42"},      {{0, 2}, "n:2.25"},
      {{0, 3}, "b:true"},        {{1, 0}, "n:3"},       {{1, 1}, "t:abcd"},
      {{1, 2}, "b:true"},        {{1, 3}, "e:#Div0"},   {{1, 4}, "t:"},
      {{1, 5}, "e:#NA"},         {{2, 0}, "d:45000.5"},
  };
  // The "t:" at (1, 4) is an empty text that still counts as a cell, unlike a blank one, and 3
  // stays "n:" although it is whole.
  EXPECT_EQ(b.sheets[0], want);
  EXPECT_EQ(b.sheets[1], (Cells{{{2, 2}, "t:x"}}));
}

TEST(XlsFixtures, TriedInTurnForOtherExtensions) {
  // An upper-case extension is no match, so the readers are tried in turn
  // and the legacy reader, first in the order, opens it.
  TempDir dir;
  // The same bytes under two names that match no extension, one in upper case and one with none.
  write_file(dir.file("BOOK.XLS"), read_file(fixture("xls/xlwt_1904.xls")));
  write_file(dir.file("book"), read_file(fixture("xls/xlwt_1904.xls")));
  for (const char* name : {"BOOK.XLS", "book"}) {
    auto wb = open_workbook_any(dir.file(name));
    ASSERT_TRUE(wb) << name << ": " << wb.error();
    EXPECT_EQ((*wb)->sheet_names(), std::vector<std::string>{"Dates"});
  }
}

}  // namespace
}  // namespace tavok::test
