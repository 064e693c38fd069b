/*
 * Feeds JSON texts to read_book and checks either the decoded sheets or the exact error text with
 * its line and column. book_error folds each result into one string, so the case table and the
 * nesting test can compare accepted and rejected documents alike. Further tests compare compact
 * rows with the value-tree reading through test::book_reader_difference, and send books back out
 * through book_to_json and to_json_text. Expected columns count bytes of the input, so changing a
 * document by one character before the fault moves the expected position too.
 */
#include "json/book.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json_value.h"
#include "json/tree_book.h"

namespace tavok {
namespace {

struct BookCase {
  const char* input;
  const char* expected;  // the error, or "ok"
};

// Folds the result into one string, so that an accepted document and a failure can share the same
// equality check. The decoded book is dropped here; tests that need its content call read_book
// themselves.
std::string book_error(std::string_view text) {
  auto r = read_book(text);
  return r.ok() ? "ok" : r.error();
}

// The write-request rules for Book and Sheet.
class ReadBook : public ::testing::TestWithParam<BookCase> {};

TEST_P(ReadBook, ErrorOrAccepted) {
  EXPECT_EQ(book_error(GetParam().input), GetParam().expected) << GetParam().input;
}

// A missing field is only known once the object closes, so its column is that of the closing
// brace: in {"sheets":[{"rows":[]}]} the sheet opens at column 12 and closes at 22. Books and
// sheets may also be written as arrays, matched by position. A sheet array may leave out its third
// element, the truncated flag, but not the first two, and a fourth element fails at its own first
// byte.
INSTANTIATE_TEST_SUITE_P(
    Book, ReadBook,
    ::testing::Values(
        BookCase{"", "EOF while parsing a value at line 1 column 0"},
        BookCase{" \n ", "EOF while parsing a value at line 2 column 1"},
        BookCase{"{\"sheets\":[]}", "ok"},
        BookCase{"{\"sheets\":[{\"name\":\"A\",\"rows\":[]}]}", "ok"},
        BookCase{"{\"sheets\":[{\"rows\":[]}]}", "missing field `name` at line 1 column 22"},
        BookCase{"{\"sheets\":[{\"name\":\"A\"}]}", "missing field `rows` at line 1 column 23"},
        BookCase{"{\"sheets\":[{}]}", "missing field `name` at line 1 column 13"},
        BookCase{"{}", "missing field `sheets` at line 1 column 2"},
        BookCase{"{\"readOnly\":true,\"saveAs\":\"x.xlsx\"}",
                 "missing field `sheets` at line 1 column 35"},
        BookCase{"[]", "invalid length 0, expected struct Book with 1 element at line 1 column 2"},
        BookCase{"[[]]", "ok"},
        BookCase{"[[[]]]",
                 "invalid length 0, expected struct Sheet with 3 elements at line 1 column 4"},
        BookCase{"[[[\"A\"]]]",
                 "invalid length 1, expected struct Sheet with 3 elements at line 1 column 7"},
        BookCase{"{\"sheets\":[[\"A\",[[1,\"x\"]]]]}", "ok"},
        BookCase{"{\"sheets\":[[\"A\",[],true]]}", "ok"},
        BookCase{"{\"sheets\":[[\"A\",[],true,1]]}", "trailing characters at line 1 column 25"},
        BookCase{"[[],1]", "trailing characters at line 1 column 5"},
        BookCase{"{\"sheets\":[],\"sheets\":[]}", "duplicate field `sheets` at line 1 column 21"},
        BookCase{"5", "invalid type: integer `5`, expected struct Book at line 1 column 1"},
        BookCase{"{\"sheets\":{}}", "invalid type: map, expected a sequence at line 1 column 10"},
        BookCase{"{\"sheets\":[\"A\"]}",
                 "invalid type: string \"A\", expected struct Sheet at line 1 column 14"},
        BookCase{"{\"sheets\":[{\"name\":null,\"rows\":[]}]}",
                 "invalid type: null, expected a string at line 1 column 23"},
        BookCase{"{\"sheets\":[{\"name\":\"A\",\"rows\":[],\"truncated\":\"yes\"}]}",
                 "invalid type: string \"yes\", expected a boolean at line 1 column 50"},
        BookCase{"{\"sheets\":[{\"name\":\"A\",\"rows\":[],\"truncated\":null}]}",
                 "invalid type: null, expected a boolean at line 1 column 49"},
        BookCase{"{\"sheets\":[{\"name\":\"A\",\"rows\":[5]}]}",
                 "invalid type: integer `5`, expected a sequence at line 1 column 32"},
        BookCase{"{\"sheets\":[{\"name\":\"A\",\"rows\":[[1.5],{}]}]}",
                 "invalid type: map, expected a sequence at line 1 column 37"},
        BookCase{"{\"sheets\":[{\"name\":\"A\",\"rows\":null}]}",
                 "invalid type: null, expected a sequence at line 1 column 34"},
        BookCase{"{\"sheets\":[{\"name\":\"A\",\"rows\":[[null,[1,[2]],{\"k\":{}},-3,\"\"]]}]}",
                 "ok"},
        BookCase{"{\"sheets\":[]} {\"sheets\":[]}", "trailing characters at line 1 column 15"},
        BookCase{"{\"sheets\":[{\"name\":\"A\",\"rows\":[[1,]]}]}",
                 "trailing comma at line 1 column 35"}));

// The keys come in an unusual order and an unknown key "x" comes first, so fields must be found by
// name and the unknown value passed over. The first sheet is an object and the second an array of
// two elements, which leaves its truncated flag at the default.
TEST(Book, FieldsAndDefaults) {
  auto r = read_book(
      "{\"x\":[[{}]],\"sheets\":[{\"truncated\":true,\"rows\":[[1,-2,2.5,\"t\",true,null],[]],"
      "\"name\":\"S\\u00e9\"},[\"B\",[[{\"a\":1}]]]]}");
  // This must stop the test on failure, since the lines below dereference the result.
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->sheets.size(), 2u);
  const Sheet& s = r->sheets[0];
  EXPECT_EQ(s.name, "S\xC3\xA9");
  EXPECT_TRUE(s.truncated);
  ASSERT_EQ(s.rows.size(), 2u);
  const std::vector<JsonValue> row = s.rows[0].values();
  ASSERT_EQ(row.size(), 6u);
  // The number form follows the spelling: 1 is unsigned, -2 is signed and 2.5 is a double.
  EXPECT_TRUE(row[0].is_u64());
  EXPECT_TRUE(row[1].is_i64());
  EXPECT_TRUE(row[2].is_double());
  EXPECT_EQ(row[3].as_string(), "t");
  EXPECT_TRUE(row[4].as_bool());
  EXPECT_TRUE(row[5].is_null());
  EXPECT_TRUE(s.rows[1].empty());
  EXPECT_EQ(r->sheets[1].name, "B");
  EXPECT_FALSE(r->sheets[1].truncated);
  // An object cell is kept as its compact text.
  const GridCell object = *r->sheets[1].rows[0].begin();
  EXPECT_EQ(object.kind, GridCell::Kind::Json);
  EXPECT_EQ(object.text, "{\"a\":1}");
}

// The compact rows read like the value trees they replace: the same values,
// and for broken rows the same message at the same position.
TEST(Book, CompactRowsReadLikeTrees) {
  // Each entry is only the value of "rows"; the loop below wraps it in whole documents. Valid,
  // cut-off and malformed fragments are mixed on purpose, as both readings must also fail alike.
  const char* rows[] = {
      "[]",
      "[[]]",
      "[[],[1]]",
      "[[1,-2,2.5,1e400]]",
      "[[1,-2,2.5,-0.0,1e-400]]",
      "[[\"a\\u0000b\",\"\\ud83d\\ude00\"]]",
      "[[\"\\ud83d\"]]",
      "[[\"x]]",
      "[[tru]]",
      "[[nul]]",
      "[[null,]]",
      "[[1 2]]",
      "[[1],]",
      "[[1]",
      "[[1",
      "[[",
      "[",
      "[1]",
      "[null]",
      "[[{\"b\":1,\"a\":[2,{}]}]]",
      "[[{\"a\":1,\"a\":2}]]",
      "[[{1:2}]]",
      "[[{\"a\" 1}]]",
      "[[{\"a\":1,}]]",
      "[[[1,]]]",
      "[[01]]",
      "[[1.]]",
      "[[-]]",
      "[[\"\t\"]]",
      "[[\"\\x\"]]",
      "[[18446744073709551616,-9223372036854775809]]",
      "[[x]]",
      "[[]]]",
      "[\n[1,\n2,\n}]]",
      "{}",
      "\"rows\"",
      "[[1],[2,[3,[4]]],[\"=A1\"]]",
  };
  for (const char* r : rows) {
    // The wrappers place the same rows in a sheet object, in a sheet array, and in an object whose
    // "rows" comes first. The last has no "name", so even valid rows such as [] end in an error
    // there, which has to match as well.
    for (const std::string& doc :
         {"{\"sheets\":[{\"name\":\"A\",\"rows\":" + std::string(r) + "}]}",
          "[[[\"A\"," + std::string(r) + ",true]]]",
          "{\"sheets\":[{\"rows\":" + std::string(r) + ",\"truncated\":true}]}"}) {
      EXPECT_EQ(test::book_reader_difference(doc), "") << doc;
    }
  }
  // Deep nesting inside a cell, at and beyond the limit.
  for (std::size_t depth : {121, 122, 123, 5000}) {
    // Five levels enclose the cell, so depth 122 reaches level 127, the last one allowed, and 123
    // is the first to fail.
    std::string doc = "{\"sheets\":[{\"name\":\"A\",\"rows\":[[" + std::string(depth, '[') +
                      std::string(depth, ']') + "]]}]}";
    EXPECT_EQ(test::book_reader_difference(doc), "") << depth;
  }
}

// The document's own object, "sheets", a sheet, "rows" and a row take five
// levels, so a cell may nest 122 levels, its own included.
TEST(Book, CellNestingLimit) {
  auto with_cell = [](const std::string& cell) {
    return "{\"sheets\":[{\"name\":\"A\",\"rows\":[[" + cell + "]]}]}";
  };
  // This must stay the same text as the start of with_cell, because the expected column is
  // computed from its length. It is 32 bytes long, so the 123rd bracket of the cell stands at
  // column 32 + 123 = 155.
  const std::string prefix = "{\"sheets\":[{\"name\":\"A\",\"rows\":[[";
  auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_EQ(book_error(with_cell(nested(122))), "ok");
  EXPECT_EQ(book_error(with_cell(nested(123))),
            "recursion limit exceeded at line 1 column " + std::to_string(prefix.size() + 123));
  // A far deeper cell gives the same column, which shows that reading stops at the first bracket
  // over the limit.
  EXPECT_EQ(book_error(with_cell(nested(100000))),
            "recursion limit exceeded at line 1 column " + std::to_string(prefix.size() + 123));
  // The same depth under a key that Book does not have is skipped.
  EXPECT_EQ(book_error("{\"deep\":" + nested(100000) + ",\"sheets\":[]}"), "ok");
}

TEST(Book, DocumentWrittenBySheetReadIsAcceptedBack) {
  const std::string doc =
      "{\"readOnly\":true,\"sheets\":[{\"name\":\"prices\",\"rows\":[[\"item\",\"price\"],[\"tea\","
      "2.5],[],[null,3.0,-7,\"a\\n\\\"b\\u0001\"]],\"truncated\":false}]}";
  auto r = read_book(doc);
  ASSERT_TRUE(r.ok()) << r.error();
  JsonValue back = book_to_json(std::move(*r));
  // Book has no field for "readOnly", so reading dropped it and it has to be set again before the
  // comparison.
  back.set("readOnly", true);
  EXPECT_EQ(to_json_text(back), doc);
}

TEST(Book, DocumentHelpers) {
  Sheet s;
  s.name = "prices";
  s.rows = {{JsonValue("item"), JsonValue("price")}, {JsonValue("tea"), JsonValue(2.5)}};
  Book b;
  b.sheets.push_back(std::move(s));
  EXPECT_EQ(to_json_text(book_to_json(std::move(b))),
            "{\"sheets\":[{\"name\":\"prices\",\"rows\":[[\"item\",\"price\"],[\"tea\",2.5]],"
            "\"truncated\":false}]}");
  // A book without sheets still writes the "sheets" key, which read_book requires.
  EXPECT_EQ(to_json_text(book_to_json(Book{})), "{\"sheets\":[]}");
  Sheet t;
  t.name = "T";
  t.truncated = true;
  JsonValue doc = book_to_json(Book{{std::move(t)}});
  // The key is set last but written first, because objects are written in key order and "saveAs"
  // sorts before "sheets".
  doc.set("saveAs", "/data/Q1.xlsx");
  EXPECT_EQ(to_json_text(doc),
            "{\"saveAs\":\"/data/Q1.xlsx\",\"sheets\":[{\"name\":\"T\",\"rows\":[],"
            "\"truncated\":true}]}");
}

}  // namespace
}  // namespace tavok
