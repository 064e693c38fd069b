#include "sheet_read/grid_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tavok {
namespace {

struct Cell {
  std::uint32_t row, col;
  CellValue value;
};

std::string grid_text(const SheetGrid& g) {
  return to_json_text(make_sheet_json("s", g.rows, g.truncated));
}

// The rows as the document text gives them; checked against the grid that
// finish() builds, trimmed the long way.
std::string sink_text(const std::vector<Cell>& cells) {
  GridSink tree_sink, text_sink;
  for (const Cell& c : cells) {
    EXPECT_TRUE(tree_sink.cell(c.row, c.col, c.value));
    EXPECT_TRUE(text_sink.cell(c.row, c.col, c.value));
  }
  std::string rows;
  text_sink.append_rows_json(rows);
  std::string text = "{\"name\":\"s\",\"rows\":" + rows +
                     ",\"truncated\":" + (text_sink.truncated() ? "true" : "false") + "}";
  EXPECT_EQ(text, grid_text(tree_sink.finish()));
  // Written as the cells come: the same text, unless the cells came out of
  // order (the job then reads the sheet again into a holding sink).
  std::string streamed;
  GridSink stream_sink(streamed, SIZE_MAX);
  bool in_order = true;
  for (const Cell& c : cells) {
    if (!stream_sink.cell(c.row, c.col, c.value)) {
      in_order = false;
      break;
    }
  }
  GridSink::Stream end = stream_sink.finish_stream();
  EXPECT_EQ(end == GridSink::Stream::OutOfOrder, !in_order);
  if (in_order) {
    EXPECT_EQ(end, GridSink::Stream::Written);
    EXPECT_EQ(streamed, rows);
    EXPECT_EQ(stream_sink.truncated(), text_sink.truncated());
  }
  return text;
}

std::string expect_rows(const std::string& rows, bool truncated = false) {
  return "{\"name\":\"s\",\"rows\":" + rows + ",\"truncated\":" + (truncated ? "true" : "false") +
         "}";
}

CellValue text(const char* t) {
  return CellValue::make_text(t);
}
CellValue num(std::int64_t v) {
  return CellValue::make_integer(v);
}

TEST(GridSink, ShapesOfSmallSheets) {
  // A lone value at C3: nothing for the rows above or the columns to the left.
  EXPECT_EQ(sink_text({{2, 2, text("v")}}), expect_rows("[[\"v\"]]"));
  EXPECT_EQ(sink_text({{0, 0, text("a")}, {0, 2, text("c")}}), expect_rows("[[\"a\",null,\"c\"]]"));
  EXPECT_EQ(sink_text({{0, 0, text("a")}, {2, 0, text("c")}}), expect_rows("[[\"a\"],[],[\"c\"]]"));
  EXPECT_EQ(sink_text({}), expect_rows("[]"));
  // An empty text is a value; a not-a-number at the end of a row is trimmed.
  EXPECT_EQ(
      sink_text({{1, 1, text("")}, {1, 3, CellValue::make_number(std::nan(""))}, {3, 0, num(1)}}),
      expect_rows("[[null,\"\"],[],[1]]"));
  // The left edge comes from the leftmost cell of any row.
  EXPECT_EQ(sink_text({{5, 4, num(1)}, {6, 2, num(2)}}), expect_rows("[[null,null,1],[2]]"));
}

TEST(GridSink, CellsOutOfOrderAndRepeated) {
  EXPECT_EQ(sink_text({{3, 1, num(4)}, {1, 2, num(2)}, {1, 1, num(1)}, {3, 1, num(5)}}),
            expect_rows("[[1,2],[],[5]]"));
  // A later cell replaces an earlier one, also across compactions.
  GridSink sink;
  for (int i = 0; i < 20000; ++i) sink.cell(7, 3, num(i));
  EXPECT_LT(sink.held_cells(), 8192u);
  sink.cell(7, 2, text("x"));
  EXPECT_EQ(grid_text(sink.finish()), expect_rows("[[\"x\",19999]]"));
}

TEST(GridSink, TruncatesAtTheRowLimitFromTheFirstRow) {
  for (std::uint32_t height : {1999u, 2000u, 2001u, 2500u}) {
    GridSink sink;
    for (std::uint32_t r = 0; r < height; ++r) sink.cell(10 + r, 0, num(r));
    SheetGrid g = sink.finish();
    EXPECT_EQ(g.rows.size(), std::min<std::size_t>(height, ROW_LIMIT)) << height;
    EXPECT_EQ(g.truncated, height > ROW_LIMIT) << height;
    EXPECT_EQ(to_json_text(g.rows.back()[0]), std::to_string(g.rows.size() - 1));
  }
}

TEST(GridSink, EmptyTailInsideTheLimitIsTrimmedButStillTruncated) {
  // 2500 rows whose rows 1500 to 2000 (1-based) are empty.
  GridSink sink;
  for (std::uint32_t r = 0; r < 2500; ++r) {
    if (r >= 1499 && r < 2000) continue;
    sink.cell(r, 0, num(r + 1));
  }
  SheetGrid g = sink.finish();
  EXPECT_EQ(g.rows.size(), 1499u);
  EXPECT_TRUE(g.truncated);
  EXPECT_EQ(to_json_text(g.rows.back()[0]), "1499");
}

TEST(GridSink, CellsBeyondTheLimitStillSetTheLeftEdge) {
  GridSink sink;
  for (std::uint32_t r = 0; r < 3000; ++r) sink.cell(r, 5, num(r));
  sink.cell(2999, 1, num(-1));
  SheetGrid g = sink.finish();
  ASSERT_EQ(g.rows.size(), ROW_LIMIT);
  EXPECT_EQ(to_json_text(JsonValue(g.rows[0])), "[null,null,null,null,0]");
  EXPECT_TRUE(g.truncated);
}

TEST(GridSink, SmallerFirstRowDropsRowsOutOfReach) {
  // Rows 5000..6999 first, then a cell at row 4000: the first row of the
  // range moves up and the rows from 6000 on can no longer be shown.
  GridSink sink;
  for (std::uint32_t r = 5000; r < 7000; ++r) sink.cell(r, 0, num(r));
  sink.cell(4000, 1, text("top"));
  SheetGrid g = sink.finish();
  ASSERT_EQ(g.rows.size(), ROW_LIMIT);
  EXPECT_TRUE(g.truncated);
  EXPECT_EQ(to_json_text(JsonValue(g.rows[0])), "[null,\"top\"]");
  EXPECT_TRUE(g.rows[999].empty());
  EXPECT_EQ(to_json_text(JsonValue(g.rows[1000])), "[5000]");
  EXPECT_EQ(to_json_text(JsonValue(g.rows[1999])), "[5999]");
}

TEST(GridSink, ExtremeRowAndColumnNumbers) {
  GridSink sink;
  sink.cell(4294967295u, 4294967295u, num(1));
  sink.cell(4294967294u, 4294967294u, num(2));
  EXPECT_EQ(grid_text(sink.finish()), expect_rows("[[2],[null,1]]"));
}

TEST(GridSink, TextAndTreeAgreeOnRandomSheets) {
  unsigned seed = 99;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // Two shared strings of the same text: equal values, not one value.
  const std::string same_text[2] = {"s\"", "s\""};
  const CellValue shared[2] = {CellValue::make_shared_text(same_text[0]),
                               CellValue::make_shared_text(same_text[1])};
  for (int sheet = 0; sheet < 300; ++sheet) {
    std::vector<Cell> cells;
    const unsigned rows = 1 + next(sheet % 3 == 0 ? 4000 : 12);
    const unsigned cols = 1 + next(8);
    const unsigned count = next(200);
    for (unsigned i = 0; i < count; ++i) {
      CellValue v;
      switch (next(10)) {
        case 0:
          v = CellValue::make_number(std::nan(""));
          break;
        case 1:
          v = text("");
          break;
        case 2:
          v = CellValue{};
          break;
        case 3:  // zeros of either sign, next to each other in runs
          v = CellValue::make_number(next(2) ? 0.0 : -0.0);
          break;
        case 4:
          v = CellValue::make_number(next(3) * 0.5);
          break;
        case 5:
          v = CellValue::make_date(45000 + next(3) * 0.25, false, false);
          break;
        case 6:
          v = shared[next(2)];
          break;
        default:
          v = num(next(1000));
          break;
      }
      cells.push_back({100 + next(rows), 3 + next(cols), v});
    }
    sink_text(cells);  // compares the two
    // In row-major order (the last cell at a position kept), as files store
    // them: the streaming sink writes these as they come.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
      return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    std::vector<Cell> ordered;
    for (const Cell& c : cells) {
      if (!ordered.empty() && ordered.back().row == c.row && ordered.back().col == c.col) {
        ordered.back() = c;
      } else {
        ordered.push_back(c);
      }
    }
    sink_text(ordered);
  }
}

TEST(GridSink, StreamingNeedsRowMajorOrderFromTheFirstColumn) {
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    bool in_order;
  };
  const CellValue shared = CellValue::make_shared_text("shared");
  const Case cases[] = {
      {"row-major", {{0, 0, num(1)}, {0, 2, shared}, {1, 1, shared}, {5, 0, num(2)}}, true},
      {"a later row starts left of the first cell", {{0, 1, num(1)}, {1, 0, num(2)}}, false},
      {"a row comes back", {{0, 0, num(1)}, {1, 0, num(2)}, {0, 1, num(3)}}, false},
      {"a position twice", {{0, 0, num(1)}, {0, 0, num(2)}}, false},
      {"a cell left of the last in its row",
       {{0, 0, num(1)}, {0, 3, num(2)}, {0, 2, num(3)}},
       false},
      {"a run continued", {{0, 0, shared}, {0, 1, shared}, {0, 2, shared}, {1, 0, shared}}, true},
      // Past the rows that can be shown, cells still keep the order.
      {"past the shown rows",
       {{0, 1, num(1)}, {2500, 1, num(2)}, {2500, 3, num(3)}, {3000, 2, num(4)}},
       true},
      {"past the shown rows, a row starts left of the first cell",
       {{0, 1, num(1)}, {2500, 1, num(2)}, {2600, 0, num(3)}},
       false},
      {"past the shown rows, a row comes back",
       {{0, 0, num(1)}, {2500, 0, num(2)}, {2400, 1, num(3)}},
       false},
  };
  for (const Case& c : cases) {
    std::string out;
    GridSink sink(out, SIZE_MAX);
    bool more = true;
    for (const Cell& cell : c.cells) more = more && sink.cell(cell.row, cell.col, cell.value);
    EXPECT_EQ(more, c.in_order) << c.what;
    EXPECT_EQ(sink.finish_stream() == GridSink::Stream::OutOfOrder, !c.in_order) << c.what;
    sink_text(c.cells);  // and the holding sink agrees with the tree
  }
}

TEST(GridSink, StreamingStopsWritingAtTheLimit) {
  for (std::size_t limit : {0, 1, 10, 57, 100}) {
    std::string out = "{";
    GridSink sink(out, limit);
    for (std::uint32_t r = 0; r < 100; ++r) EXPECT_TRUE(sink.cell(r, 0, text("some text")));
    EXPECT_EQ(sink.finish_stream(), GridSink::Stream::TooLarge) << limit;
    EXPECT_LE(out.size(), std::max<std::size_t>(limit, 1)) << limit;
    std::string held_out = "{";
    GridSink held;
    for (std::uint32_t r = 0; r < 100; ++r) held.cell(r, 0, text("some text"));
    EXPECT_FALSE(held.append_rows_json(held_out, limit)) << limit;
    EXPECT_LE(held_out.size(), std::max<std::size_t>(limit, 1)) << limit;
  }
}

TEST(GridSink, RefusedExactlyWhenTheTextWouldPassTheLimit) {
  // Empty rows, gaps, nulls inside and at the end of rows, long texts and
  // runs, with the limit on either side of the text's size.
  const std::string long_text(300, '"');
  const CellValue nan = CellValue::make_number(std::nan(""));
  const std::vector<std::vector<Cell>> sheets = {
      {{0, 0, num(1)}},
      {{3, 2, text("x")}, {3, 9, num(12)}, {7, 2, CellValue::make_text(long_text)}},
      {{0, 1, nan}, {0, 40, num(5)}, {0, 41, nan}, {2, 1, CellValue::make_boolean(true)}},
      {{1, 0, num(7)}, {1, 1, num(7)}, {1, 2, num(7)}, {1, 3, num(7)}, {1, 4, nan}},
      {{0, 0, CellValue::make_date(45000.5, false, false)}, {5, 3, nan}, {9, 0, text("end")}},
  };
  for (std::size_t s = 0; s < std::size(sheets); ++s) {
    std::string full;
    GridSink unlimited(full, SIZE_MAX);
    for (const Cell& c : sheets[s]) unlimited.cell(c.row, c.col, c.value);
    ASSERT_EQ(unlimited.finish_stream(), GridSink::Stream::Written);
    for (std::size_t limit = full.size() - std::min<std::size_t>(full.size(), 12);
         limit <= full.size() + 2; ++limit) {
      const bool fits = full.size() <= limit;
      std::string out;
      GridSink sink(out, limit);
      for (const Cell& c : sheets[s]) EXPECT_TRUE(sink.cell(c.row, c.col, c.value));
      EXPECT_EQ(sink.finish_stream() == GridSink::Stream::Written, fits) << s << " " << limit;
      EXPECT_LE(out.size(), limit) << s << " " << limit;
      if (fits) {
        EXPECT_EQ(out, full) << s << " " << limit;
      }
      std::string held_out;
      GridSink held;
      for (const Cell& c : sheets[s]) held.cell(c.row, c.col, c.value);
      EXPECT_EQ(held.append_rows_json(held_out, limit), fits) << s << " " << limit;
      // The holding sink may close a row one byte past the limit before it
      // refuses.
      EXPECT_LE(held_out.size(), limit + 1) << s << " " << limit;
    }
  }
}

TEST(GridSink, RunsOfEqualValues) {
  const CellValue nan = CellValue::make_number(std::nan(""));
  std::vector<Cell> run;
  for (std::uint32_t c = 0; c < 5; ++c) run.push_back({0, c, num(1)});
  std::vector<Cell> cells = run;
  cells.push_back({0, 5, num(2)});
  EXPECT_EQ(sink_text(cells), expect_rows("[[1,1,1,1,1,2]]"));
  // A cell that comes later at a position inside a run replaces that cell.
  cells = run;
  cells.push_back({0, 2, num(9)});
  EXPECT_EQ(sink_text(cells), expect_rows("[[1,1,9,1,1]]"));
  // A run of nulls at the end of a row is trimmed; inside a row it stays.
  EXPECT_EQ(sink_text({{0, 0, num(1)}, {0, 1, nan}, {0, 2, nan}, {0, 3, nan}}),
            expect_rows("[[1]]"));
  EXPECT_EQ(sink_text({{0, 1, nan}, {0, 2, nan}, {0, 3, num(1)}, {0, 4, num(1)}}),
            expect_rows("[[null,null,1,1]]"));
  // Runs do not cross rows, and a gap ends them.
  EXPECT_EQ(sink_text({{0, 0, num(1)}, {1, 0, num(1)}, {1, 2, num(1)}}),
            expect_rows("[[1],[1,null,1]]"));

  // A text in a buffer that the reader fills again between cells is read
  // again, not taken for the last one.
  std::string buffer = "ab";
  std::string streamed;
  GridSink stream_sink(streamed, SIZE_MAX);
  stream_sink.cell(0, 0, CellValue::make_text(buffer));
  buffer = "cd";
  stream_sink.cell(0, 1, CellValue::make_text(buffer));
  ASSERT_EQ(stream_sink.finish_stream(), GridSink::Stream::Written);
  EXPECT_EQ(streamed, "[[\"ab\",\"cd\"]]");

  // A value repeated over whole rows is one entry per row.
  GridSink sink;
  for (std::uint32_t r = 0; r < ROW_LIMIT + 1; ++r) {
    for (std::uint32_t c = 0; c < 16384; ++c) sink.cell(r, c, text("x"));
  }
  EXPECT_EQ(sink.held_cells(), ROW_LIMIT);
  std::string rows;
  sink.append_rows_json(rows);
  EXPECT_EQ(rows.size(), 2 + ROW_LIMIT * (2 + 16384 * 4 - 1) + (ROW_LIMIT - 1));
}

TEST(GridSink, MemoryDoesNotGrowWithRowsBeyondTheLimit) {
  GridSink sink;
  std::size_t held_at_limit = 0;
  for (std::uint32_t r = 0; r < 200000; ++r) {
    // Different values, so that no two cells of a row form one run.
    for (std::uint32_t c = 0; c < 4; ++c) sink.cell(r, c, num(c));
    if (r == ROW_LIMIT - 1) held_at_limit = sink.held_cells();
  }
  EXPECT_EQ(sink.held_cells(), held_at_limit);
  EXPECT_EQ(held_at_limit, ROW_LIMIT * 4);
  SheetGrid g = sink.finish();
  EXPECT_EQ(g.rows.size(), ROW_LIMIT);
  EXPECT_TRUE(g.truncated);
}

}  // namespace
}  // namespace tavok
