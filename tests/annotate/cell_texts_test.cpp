#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "annotate/passages.h"
#include "formats/cell_ref.h"
#include "support/fake_workbook.h"

namespace tavok {
namespace {

using test::FakeCell;
using test::FakeWorkbook;

TEST(CellTexts, ColumnLetters) {
  EXPECT_EQ(column_letters(1), "A");
  EXPECT_EQ(column_letters(26), "Z");
  EXPECT_EQ(column_letters(27), "AA");
  EXPECT_EQ(column_letters(28), "AB");
  EXPECT_EQ(column_letters(702), "ZZ");
  EXPECT_EQ(column_letters(703), "AAA");
  EXPECT_EQ(column_letters(16384), "XFD");
  EXPECT_EQ(column_letters(std::uint64_t{4294967295u} + 1), "MWLQKWV");
}

TEST(CellTexts, TextOfEachKind) {
  struct Case {
    CellValue value;
    std::string text;
  };
  const Case cases[] = {
      {CellValue::make_text("  as is "), "  as is "},
      {CellValue::make_text(""), ""},
      {CellValue::make_integer(-42), "-42"},
      {CellValue::make_number(3.0), "3"},
      {CellValue::make_number(2.5), "2.5"},
      {CellValue::make_number(0.1), "0.1"},
      {CellValue::make_number(-0.000001), "-0.000001"},
      {CellValue::make_number(1e21), "1000000000000000000000"},
      {CellValue::make_number(0.0), "0"},
      {CellValue::make_number(-0.0), "-0"},
      {CellValue::make_number(123.456), "123.456"},
      {CellValue::make_number(1e-7), "0.0000001"},
      {CellValue::make_number(5e-324), "0." + std::string(323, '0') + "5"},
      {CellValue::make_number(1.2345678901234568e20), "123456789012345680000"},
      {CellValue::make_number(std::numeric_limits<double>::infinity()), "inf"},
      {CellValue::make_number(std::nan("")), "NaN"},
      {CellValue::make_boolean(true), "true"},
      {CellValue::make_boolean(false), "false"},
      {CellValue::make_date(45000.5, false, false), "45000.5"},
      {CellValue::make_date(45000, true, true), "45000"},
      {CellValue::make_error(CellError::Div0), "#DIV/0!"},
      {CellValue::make_error(CellError::NA), "#N/A"},
      {CellValue::make_error(CellError::Name), "#NAME?"},
      {CellValue::make_error(CellError::Null), "#NULL!"},
      {CellValue::make_error(CellError::Num), "#NUM!"},
      {CellValue::make_error(CellError::Ref), "#REF!"},
      {CellValue::make_error(CellError::Value), "#VALUE!"},
      {CellValue::make_error(CellError::GettingData), "#DATA!"},
  };
  for (const Case& c : cases) EXPECT_EQ(cell_passage_text(c.value), c.text);
  CellValue iso;
  iso.kind = CellKind::IsoDateTime;
  iso.text = "2024-01-02T03:04:05";
  EXPECT_EQ(cell_passage_text(iso), "2024-01-02T03:04:05");
  iso.kind = CellKind::IsoDuration;
  iso.text = "PT1H";
  EXPECT_EQ(cell_passage_text(iso), "PT1H");
}

std::vector<std::string> labels_of(const std::vector<CellText>& cells) {
  std::vector<std::string> out;
  for (const CellText& c : cells) out.push_back(c.label + "=" + c.text);
  return out;
}

TEST(CellTexts, LabelsInSheetAndRowOrder) {
  CellValue empty;
  FakeWorkbook book({
      {"Sales",
       {{4, 2, CellValue::make_text("first")},
        {4, 27, CellValue::make_integer(7)},
        {5, 2, empty},
        {6, 3, CellValue::make_text("")}}},
      {"Broken", {{0, 0, CellValue::make_text("never")}}, 0},
      {"Q 2", {}},
      // Stored out of order: the list is still row by row, left to right,
      // and of two reports of one cell the later one holds.
      {"Q 3",
       {{2, 1, CellValue::make_text("c")},
        {0, 5, CellValue::make_text("b")},
        {0, 0, CellValue::make_text("a")},
        {2, 1, CellValue::make_text("d")}}},
  });
  EXPECT_EQ(labels_of(read_cell_texts(book)),
            (std::vector<std::string>{"Sales!C5=first", "Sales!AB5=7", "Sales!D7=", "Q 3!A1=a",
                                      "Q 3!F1=b", "Q 3!B3=d"}));
}

// The bound is checked only when a row ends, across sheets, and reading
// stops there: no further rows, no further sheets.
TEST(CellTexts, BoundCheckedAtRowEnds) {
  const std::uint32_t width = 1000;
  std::vector<FakeCell> big;
  for (std::uint32_t r = 0; r < 205; ++r) {
    for (std::uint32_t c = 0; c < width; ++c) big.push_back({r, c, CellValue::make_integer(1)});
  }
  FakeWorkbook one({{"A", {{0, 0, CellValue::make_integer(1)}, {0, 1, CellValue::make_integer(2)}}},
                    {"B", big},
                    {"C", {{0, 0, CellValue::make_integer(3)}}}});
  std::vector<CellText> cells = read_cell_texts(one);
  // 2 entries, then rows of 1000: after row 200 of B the list holds 200002.
  EXPECT_EQ(cells.size(), 2u + 200u * width);
  EXPECT_EQ(cells.back().label, "B!ALL200");
  // The reader was told to stop soon after the bound, not at the sheet's end.
  EXPECT_LT(one.delivered, 2u + 201u * width + 1);

  // The same cells delivered in reverse order give the same list.
  std::vector<FakeCell> reversed(big.rbegin(), big.rend());
  FakeWorkbook two({{"A", {{0, 0, CellValue::make_integer(1)}, {0, 1, CellValue::make_integer(2)}}},
                    {"B", reversed},
                    {"C", {{0, 0, CellValue::make_integer(3)}}}});
  std::vector<CellText> again = read_cell_texts(two);
  ASSERT_EQ(again.size(), cells.size());
  EXPECT_EQ(again.back().label, "B!ALL200");
  EXPECT_EQ(again[2].label, "B!A1");
}

TEST(CellTexts, ExactlyTheBoundInOneRowStopsAfterIt) {
  std::vector<FakeCell> row;
  for (std::uint32_t c = 0; c < kCellTextLimit; ++c)
    row.push_back({0, c, CellValue::make_boolean(true)});
  row.push_back({1, 0, CellValue::make_boolean(false)});
  FakeWorkbook book({{"S", row}, {"T", {{0, 0, CellValue::make_integer(1)}}}});
  EXPECT_EQ(read_cell_texts(book).size(), kCellTextLimit);
}

}  // namespace
}  // namespace tavok
