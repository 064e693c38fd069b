// A1 references both ways, and the _xHHHH_ escapes: what the reader
// decodes, and that whatever the writer escapes reads back as it was.
#include <gtest/gtest.h>

#include <string>

#include "formats/cell_ref.h"
#include "formats/ooxml_escape.h"

namespace tavok::test {
namespace {

TEST(CellRef, ParseAndFormat) {
  struct Case {
    std::string_view ref;
    bool ok;
    std::uint32_t row, col;
  };
  const Case cases[] = {
      {"A1", true, 0, 0},
      {"B12", true, 11, 1},
      {"XFD1048576", true, 1048575, 16383},
      {"$C$3", true, 2, 2},
      {"c3", true, 2, 2},
      {"AAAA1", true, 0, 18278},
      {"A4294967296", false, 0, 0},  // past 2^32
      {"", false, 0, 0},
      {"A", false, 0, 0},
      {"1", false, 0, 0},
      {"A0", false, 0, 0},
      {"A1B", false, 0, 0},
      {"A-1", false, 0, 0},
      {"A 1", false, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t row = 0, col = 0;
    EXPECT_EQ(parse_cell_ref(c.ref, row, col), c.ok) << c.ref;
    if (!c.ok) continue;
    EXPECT_EQ(row, c.row) << c.ref;
    EXPECT_EQ(col, c.col) << c.ref;
  }
  // What cell_ref_text writes reads back as the same position.
  for (std::uint32_t col : {0u, 25u, 26u, 701u, 702u, 16383u}) {
    for (std::uint32_t row : {0u, 9u, 1048575u}) {
      std::string text = cell_ref_text(row, col);
      std::uint32_t r = 0, c = 0;
      ASSERT_TRUE(parse_cell_ref(text, r, c)) << text;
      EXPECT_EQ(r, row) << text;
      EXPECT_EQ(c, col) << text;
    }
  }
  EXPECT_EQ(cell_ref_text(11, 1), "B12");
  EXPECT_EQ(cell_ref_text(1048575, 16383), "XFD1048576");
}

TEST(OoxmlEscape, Decoding) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a_x000D_b", "a\rb"},
      {"_x005F_x0041_", "_x0041_"},
      {"_x0041__x0042_", "AB"},
      {"_x00e9_", "\xC3\xA9"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // an escaped surrogate pair
      {"_xD83D_", "_xD83D_"},                  // a lone surrogate stays as written
      {"_xDE00_", "_xDE00_"},
      {"_x12G4_", "_x12G4_"},
      {"_x123_", "_x123_"},
      {"__x0041_", "_A"},
      {std::string("_x0000_"), std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    std::string out = ">";
    append_ooxml_unescaped(out, c.in);
    EXPECT_EQ(out, ">" + c.out) << c.in;
  }
}

TEST(OoxmlEscape, EscapedTextsReadBackAsWritten) {
  const std::string texts[] = {
      "plain text",
      "_x0041_",
      "a_x005F_b",
      "_x00",
      "__x0041__",
      std::string("nul\0inside", 10),
      "\xEF\xBF\xBE and \xEF\xBF\xBF",
      "\xEF\xBF\xBD stays",
      "_xD83D__xDE00_",
  };
  for (const std::string& text : texts) {
    std::string escaped;
    std::string_view written = escape_ooxml_text(text, escaped) ? escaped : text;
    std::string back;
    append_ooxml_unescaped(back, written);
    EXPECT_EQ(back, text) << text;
  }
  std::string untouched = "kept";
  EXPECT_FALSE(escape_ooxml_text("nothing to escape", untouched));
  EXPECT_EQ(untouched, "kept");
}

}  // namespace
}  // namespace tavok::test
