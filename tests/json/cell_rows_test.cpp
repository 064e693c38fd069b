// The compact rows of a write request: every value comes back exactly, in
// every form the reader gives, across the edges of the encoding (inline
// payloads, multi-byte lengths, floats and doubles), and a request reads
// into the same rows as the value tree would hold.
#include "json/cell_rows.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "json/book.h"

namespace tavok {
namespace {

std::vector<JsonValue> edge_values() {
  std::vector<JsonValue> v = {JsonValue(), JsonValue(true), JsonValue(false)};
  for (std::uint64_t u :
       std::initializer_list<std::uint64_t>{0, 1, 14, 15, 127, 128, 16383, 16384, 9007199254740993u,
                                            std::numeric_limits<std::uint64_t>::max()}) {
    v.emplace_back(u);
  }
  for (std::int64_t i : {std::int64_t{-1}, std::int64_t{-15}, std::int64_t{-16}, std::int64_t{-129},
                         std::numeric_limits<std::int64_t>::min()}) {
    v.emplace_back(i);
  }
  for (double d :
       {0.0, -0.0, 2.5, 0.1, 3.0, -1e300, 1e-310, double{FLT_MAX}, double{FLT_MIN},
        std::nextafter(double{FLT_MAX}, 1e300), 1.7976931348623157e308, 0.30000000000000004}) {
    v.emplace_back(d);
  }
  for (std::size_t n : std::initializer_list<std::size_t>{0, 1, 14, 15, 127, 128, 20000})
    v.emplace_back(std::string(n, 'x'));
  v.emplace_back(std::string("n\0l=", 4));
  v.emplace_back("=SUM(A1:A3)");
  v.emplace_back(JsonValue::Array{JsonValue(1), JsonValue("[2]")});
  JsonValue object = JsonValue::object();
  object.set("b", JsonValue(1));
  object.set("a", JsonValue::array());
  v.push_back(object);
  return v;
}

// Same kind, same number form and same value; -0.0 is not 0.0. Arrays and
// objects are kept as their text, so only that has to agree.
bool identical(const JsonValue& a, const JsonValue& b) {
  if (a.is_array() || a.is_object()) return to_json_text(a) == to_json_text(b);
  if (a.is_double() && b.is_double()) {
    return std::signbit(a.as_double()) == std::signbit(b.as_double()) &&
           a.as_double() == b.as_double();
  }
  return a == b;
}

TEST(CellRows, EveryValueComesBackExactly) {
  const std::vector<JsonValue> values = edge_values();
  // One row of all values, an empty row, then each value alone in a row.
  std::vector<std::vector<JsonValue>> grid = {values, {}};
  for (const JsonValue& v : values) grid.push_back({v});
  CellRows rows(grid);
  ASSERT_EQ(rows.size(), grid.size());
  for (std::size_t r = 0; r < grid.size(); ++r) {
    std::vector<JsonValue> got = rows[r].values();
    ASSERT_EQ(got.size(), grid[r].size()) << "row " << r;
    EXPECT_EQ(rows[r].size(), grid[r].size());
    for (std::size_t c = 0; c < got.size(); ++c) {
      EXPECT_TRUE(identical(got[c], grid[r][c])) << "row " << r << ": " << to_json_text(grid[r][c])
                                                 << " came back as " << to_json_text(got[c]);
    }
  }
  EXPECT_TRUE(rows[1].empty());
}

TEST(CellRows, ReadFromTextLikeTheValueTree) {
  std::string text = "[";
  for (const JsonValue& v : edge_values()) {
    if (text.size() > 1) text += ',';
    text += to_json_text(v);
  }
  text += "]";
  const std::string request =
      "{\"sheets\":[{\"name\":\"A\",\"rows\":[" + text + ",[]," + text + "]}]}";
  auto book = read_book(request);
  ASSERT_TRUE(book.ok()) << book.error();
  auto tree = parse_json_value(text);
  ASSERT_TRUE(tree.ok());
  const CellRows& rows = book->sheets[0].rows;
  ASSERT_EQ(rows.size(), 3u);
  std::vector<JsonValue> got = rows[2].values();
  ASSERT_EQ(got.size(), tree->as_array().size());
  for (std::size_t c = 0; c < got.size(); ++c) {
    EXPECT_TRUE(identical(got[c], tree->as_array()[c])) << to_json_text(tree->as_array()[c]);
  }
}

TEST(CellRows, FinderLooksUpInAnyOrder) {
  CellRows rows{{JsonValue(1), JsonValue(), JsonValue("c")}, {}, {JsonValue(true)}};
  CellRows::Finder find(rows);
  struct Lookup {
    std::size_t row, col;
    const char* want;  // compact text of the cell, or "none"
  };
  const Lookup lookups[] = {{0, 0, "1"},    {0, 2, "\"c\""}, {0, 1, "null"}, {0, 3, "none"},
                            {1, 0, "none"}, {2, 0, "true"},  {0, 0, "1"},    {3, 0, "none"},
                            {2, 1, "none"}, {0, 2, "\"c\""}};
  for (const Lookup& l : lookups) {
    auto cell = find.at(l.row, l.col);
    std::string got = cell ? to_json_text(cell->to_json()) : "none";
    EXPECT_EQ(got, l.want) << l.row << "," << l.col;
  }
}

TEST(CellRows, CopiesAndMovesKeepTheCells) {
  CellRows a{{JsonValue("text"), JsonValue(2.5)}, {JsonValue(-3)}};
  CellRows b = a;
  EXPECT_TRUE(a == b);
  CellRows c = std::move(b);
  EXPECT_TRUE(a == c);
  EXPECT_TRUE(b.empty());
  b = c;
  EXPECT_EQ(b.values(), a.values());
}

}  // namespace
}  // namespace tavok
