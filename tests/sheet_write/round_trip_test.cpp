// sheet-read, then sheet-write of what it printed, then sheet-read again:
// the grid comes back the same. Dates were text after the first read and
// stay text; a whole number may come back as an integer or as a float,
// depending on the reader, so numbers are compared by value.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/path.h"
#include "json/book.h"
#include "sheet_write_support.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

using test::run_tool;
using test::TempDir;
using test::ToolRun;

bool same_cell(const JsonValue& a, const JsonValue& b) {
  if (a.is_number() && b.is_number()) return a.to_double() == b.to_double();
  return a == b;
}

void expect_same_grid(const Book& a, const Book& b, const std::string& what) {
  ASSERT_EQ(a.sheets.size(), b.sheets.size()) << what;
  for (std::size_t s = 0; s < a.sheets.size(); ++s) {
    const Sheet& x = a.sheets[s];
    const Sheet& y = b.sheets[s];
    EXPECT_EQ(x.name, y.name) << what;
    ASSERT_EQ(x.rows.size(), y.rows.size()) << what << " sheet " << x.name;
    for (std::size_t r = 0; r < x.rows.size(); ++r) {
      const std::vector<JsonValue> xr = x.rows[r].values();
      const std::vector<JsonValue> yr = y.rows[r].values();
      ASSERT_EQ(xr.size(), yr.size()) << what << " row " << r;
      for (std::size_t c = 0; c < xr.size(); ++c) {
        EXPECT_TRUE(same_cell(xr[c], yr[c]))
            << what << " " << x.name << " row " << r << " column " << c << ": "
            << to_json_text(xr[c]) << " became " << to_json_text(yr[c]);
      }
    }
  }
}

class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, SameGrid) {
  const std::string ext = GetParam();
  TempDir dir;
  const std::string src = dir.file("source." + ext);
  std::filesystem::copy_file(test::fixture("sheet_write/round_trip." + ext), src);

  ToolRun first = run_tool({"sheet-read", src});
  ASSERT_EQ(first.status, 0) << first.err;
  ToolRun saved = run_tool({"sheet-write", src}, first.out);
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string target = (ext == "xls" || ext == "ods") ? dir.file("source.xlsx") : src;
  EXPECT_EQ(saved.out, "{\"path\":\"" + target + "\"}");
  ToolRun second = run_tool({"sheet-read", target});
  ASSERT_EQ(second.status, 0) << second.err;

  auto a = read_book(first.out);
  auto b = read_book(second.out);
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  ASSERT_FALSE(a->sheets.empty());
  expect_same_grid(*a, *b, ext);
}

// Cells that the workbook file stores with escapes or conversions come back
// from this tool's own reader as they were sent.
TEST(RoundTripCells, WorkbookKeepsEveryText) {
  TempDir dir;
  const std::string path = dir.file("cells.xlsx");
  const std::string request =
      R"json({"sheets":[{"name":"A","rows":[["a_x0041_b","n\u0000l","x\uffffy","tab\there",)json"
      R"json("cr\rlf\n"," lead ","<&>",[1,{"b":2,"a":1}],true,-2.5,9007199254740993]]}]})json";
  ToolRun saved = run_tool({"sheet-write", path}, request);
  ASSERT_EQ(saved.status, 0) << saved.err;
  ToolRun read = run_tool({"sheet-read", path});
  ASSERT_EQ(read.status, 0) << read.err;
  auto book = read_book(read.out);
  ASSERT_TRUE(book.ok()) << book.error();
  ASSERT_EQ(book->sheets.size(), 1u);
  const std::vector<JsonValue> want = {JsonValue("a_x0041_b"),
                                       JsonValue(std::string("n\0l", 3)),
                                       JsonValue("x\xef\xbf\xbfy"),
                                       JsonValue("tab\there"),
                                       JsonValue("cr\rlf\n"),
                                       JsonValue(" lead "),
                                       JsonValue("<&>"),
                                       JsonValue("[1,{\"a\":1,\"b\":2}]"),
                                       JsonValue(true),
                                       JsonValue(-2.5),
                                       JsonValue(9007199254740992.0)};
  ASSERT_EQ(book->sheets[0].rows.size(), 1u);
  const std::vector<JsonValue> got = book->sheets[0].rows[0].values();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t c = 0; c < want.size(); ++c) {
    EXPECT_TRUE(same_cell(got[c], want[c])) << c << ": " << to_json_text(got[c]);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, RoundTrip, ::testing::Values("xlsx", "xls", "ods", "csv"));

}  // namespace
}  // namespace tavok
