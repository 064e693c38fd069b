/*
 * Checks the JSON reader on three paths: into a value tree, into records described by JsonRecord
 * field tables, and into records whose texts are views. The probe records and their tables come
 * first; value_error and input_error then turn a reading into one string, which the parameterized
 * tables compare with the expected text. Most expectations include the line and column, so they
 * fix how many bytes the reader has consumed when it gives up. The remaining tests cover number
 * forms, nesting depth, skipped values, defaults, and the agreement of viewed with copied texts.
 */
#include "json/json_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "json/json_value.h"

namespace tavok {

// Records shaped like the annotate request, to exercise every field kind:
// an unsigned integer, defaulted texts, a required text and a list of
// nested records.
struct ProbeNote {
  // The initial value is what an absent "page" leaves behind, as the field is registered with
  // defaulted.
  std::uint64_t page = 0;
  std::string quote, comment, location;
};
struct ProbeInput {
  std::string out;
  std::vector<ProbeNote> notes;
};

// The order of the tuple is also the order of the array form: [3,"q","c"] sets page, quote and
// comment and leaves location at its default. The two texts appear word for word in error
// messages, so the expected strings below depend on them. The specialization stays outside the
// unnamed namespace, where an explicit specialization of JsonRecord would not be allowed.
template <>
struct JsonRecord<ProbeNote> {
  static constexpr std::string_view name = "struct Note";
  static constexpr std::string_view length_text = "struct Note with 4 elements";
  static constexpr auto fields = std::tuple{
      defaulted("page", &ProbeNote::page), defaulted("quote", &ProbeNote::quote),
      defaulted("comment", &ProbeNote::comment), defaulted("location", &ProbeNote::location)};
};
// Only "out" is required, so ["o"] is a complete record while {"notes":[]} fails with a missing
// field.
template <>
struct JsonRecord<ProbeInput> {
  static constexpr std::string_view name = "struct Input";
  static constexpr std::string_view length_text = "struct Input with 2 elements";
  static constexpr auto fields =
      std::tuple{required("out", &ProbeInput::out), defaulted("notes", &ProbeInput::notes)};
};

// The same records with their note texts read as views.
struct ViewNote {
  // The views own nothing. They point into the text that was read or into the store passed along
  // with it, so both must outlive the record.
  std::uint64_t page = 0;
  std::string_view quote, comment, location;
};
struct ViewInput {
  std::string out;
  std::vector<ViewNote> notes;
};

// The names and length text repeat those of ProbeNote, because the viewing test compares the error
// messages of both record families for equality.
template <>
struct JsonRecord<ViewNote> {
  static constexpr std::string_view name = "struct Note";
  static constexpr std::string_view length_text = "struct Note with 4 elements";
  static constexpr auto fields = std::tuple{
      defaulted("page", &ViewNote::page), defaulted("quote", &ViewNote::quote),
      defaulted("comment", &ViewNote::comment), defaulted("location", &ViewNote::location)};
};
// Here "out" stays an owned string, so a single record mixes copied and viewed texts.
template <>
struct JsonRecord<ViewInput> {
  static constexpr std::string_view name = "struct Input";
  static constexpr std::string_view length_text = "struct Input with 2 elements";
  static constexpr auto fields =
      std::tuple{required("out", &ViewInput::out), defaulted("notes", &ViewInput::notes)};
};

namespace {

// Opens and closes the given number of lists, with the innermost one empty. The bracket of level n
// stands at column n, which makes the expected error columns easy to work out.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Accepted input is written back in compact form after "ok: ", so one comparison checks both that
// the text was read and what value came out.
std::string value_error(std::string_view text) {
  auto r = parse_json_value(text);
  return r.ok() ? "ok: " + to_json_text(*r) : r.error();
}

// Reports only whether the record was accepted; tests that care about the decoded fields call
// from_json_text directly.
std::string input_error(std::string_view text) {
  auto r = from_json_text<ProbeInput>(text);
  return r.ok() ? "ok" : r.error();
}

// Shared by several suites. JsonU64Field reads the second member differently: there it is "ok "
// and a number, or an error without its position.
struct TextCase {
  const char* input;
  const char* expected;  // error text with position, or "ok: <compact form>"
};

// ---------------------------------------------------------------------------
// Syntax: every description, with the byte at fault counted as consumed and
// the end of input reported as the last byte read.

class JsonSyntax : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonSyntax, DescriptionAndPosition) {
  EXPECT_EQ(value_error(GetParam().input), GetParam().expected) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    JsonRead, JsonSyntax,
    ::testing::Values(
        TextCase{"", "EOF while parsing a value at line 1 column 0"},
        TextCase{"   ", "EOF while parsing a value at line 1 column 3"},
        TextCase{" \n\t\r ", "EOF while parsing a value at line 2 column 3"},
        TextCase{"x", "expected value at line 1 column 1"},
        TextCase{"[}", "expected value at line 1 column 2"},
        TextCase{"[tru]", "expected ident at line 1 column 5"},
        TextCase{"nul1", "expected ident at line 1 column 4"},
        TextCase{"fals", "EOF while parsing a value at line 1 column 4"},
        TextCase{"[-]", "invalid number at line 1 column 3"},
        TextCase{"-", "invalid number at line 1 column 1"},
        TextCase{"01", "invalid number at line 1 column 2"},
        TextCase{"[-01]", "invalid number at line 1 column 4"},
        TextCase{"[1.]", "invalid number at line 1 column 4"},
        TextCase{"1.", "invalid number at line 1 column 2"},
        TextCase{"1e", "invalid number at line 1 column 2"},
        TextCase{"1e+", "invalid number at line 1 column 3"},
        TextCase{"[1.5E-", "invalid number at line 1 column 6"},
        TextCase{"[1e+]", "invalid number at line 1 column 5"},
        TextCase{"[.5]", "expected value at line 1 column 2"},
        TextCase{"1e400", "number out of range at line 1 column 5"},
        TextCase{"[-1.5e308999]", "number out of range at line 1 column 12"},
        TextCase{"1e99999999999999", "number out of range at line 1 column 12"},
        TextCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        TextCase{"\"a\x01\"",
                 "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                 "column 3"},
        TextCase{"\"a\nb\"",
                 "control character (\\u0000-\\u001F) found while parsing a string at line 2 "
                 "column 0"},
        TextCase{"\"\\x\"", "invalid escape at line 1 column 3"},
        TextCase{"\"\\", "EOF while parsing a string at line 1 column 2"},
        TextCase{"\"\\u12x4\"", "invalid escape at line 1 column 6"},
        TextCase{"\"\\u12\"", "invalid escape at line 1 column 6"},
        TextCase{"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        TextCase{"\"\\uD800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        TextCase{"\"\\uD800\\n\"", "lone leading surrogate in hex escape at line 1 column 9"},
        TextCase{"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        TextCase{"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
        TextCase{"[", "EOF while parsing a list at line 1 column 1"},
        TextCase{"[1", "EOF while parsing a list at line 1 column 2"},
        TextCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        TextCase{"[1,]", "trailing comma at line 1 column 4"},
        TextCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        TextCase{"[1x]", "expected `,` or `]` at line 1 column 3"},
        TextCase{"{", "EOF while parsing an object at line 1 column 1"},
        TextCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        TextCase{"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        TextCase{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        TextCase{"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        TextCase{"{1:2}", "key must be a string at line 1 column 2"},
        TextCase{"{a:1}", "key must be a string at line 1 column 2"},
        TextCase{"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
        TextCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        TextCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        TextCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        TextCase{"{\"a\x02\":1}",
                 "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                 "column 4"},
        TextCase{"1 2", "trailing characters at line 1 column 3"},
        TextCase{"[]]", "trailing characters at line 1 column 3"},
        TextCase{"123abc", "trailing characters at line 1 column 4"},
        TextCase{"[\n1,\n]", "trailing comma at line 3 column 1"},
        TextCase{"{\"a\":\n  [1,\n   2 3]}", "expected `,` or `]` at line 3 column 6"}));

// ---------------------------------------------------------------------------
// Values: numbers in their three forms, strings with escapes, objects in key
// order with the last of a repeated key.

class JsonValues : public ::testing::TestWithParam<TextCase> {};

// Uses the same helper as the syntax suite, but the cases here are all accepted, so the part after
// "ok: " carries the check.
TEST_P(JsonValues, ReadAndWrittenBack) {
  EXPECT_EQ(value_error(GetParam().input), GetParam().expected) << GetParam().input;
}

// Integers keep an integer form while they fit: 18446744073709551615 stays exact and one more
// becomes a double, and the same happens just below -9223372036854775808. A lone -0 also becomes a
// double, since no integer can hold its sign. Numbers too small for a double turn into a signed
// zero instead of an error, and a zero mantissa stays zero whatever its exponent. An escaped slash
// is written back without its backslash.
INSTANTIATE_TEST_SUITE_P(
    JsonRead, JsonValues,
    ::testing::Values(
        TextCase{" \t\n\r[ 1 , 2 ]\r\n\t ", "ok: [1,2]"}, TextCase{"0", "ok: 0"},
        TextCase{"18446744073709551615", "ok: 18446744073709551615"},
        TextCase{"18446744073709551616", "ok: 1.8446744073709552e+19"}, TextCase{"-1", "ok: -1"},
        TextCase{"-9223372036854775808", "ok: -9223372036854775808"},
        TextCase{"-9223372036854775809", "ok: -9.223372036854776e+18"}, TextCase{"-0", "ok: -0.0"},
        TextCase{"-0.0", "ok: -0.0"}, TextCase{"1e3", "ok: 1000.0"}, TextCase{"1E+2", "ok: 100.0"},
        TextCase{"2.5", "ok: 2.5"}, TextCase{"0.1", "ok: 0.1"},
        TextCase{"123.456e-2", "ok: 1.23456"},
        TextCase{"1.7976931348623157e308", "ok: 1.7976931348623157e+308"},
        TextCase{"1e-400", "ok: 0.0"}, TextCase{"-1e-400", "ok: -0.0"},
        TextCase{"0e99999999999999", "ok: 0.0"}, TextCase{"1e-99999999999999", "ok: 0.0"},
        TextCase{"123456789012345678901234567890", "ok: 1.2345678901234568e+29"},
        TextCase{"[true,false,null]", "ok: [true,false,null]"},
        TextCase{"{\"b\":1,\"a\":[{}],\"b\":2}", "ok: {\"a\":[{}],\"b\":2}"},
        TextCase{"{ \"z\" : { \"y\" : [ ] } }", "ok: {\"z\":{\"y\":[]}}"},
        TextCase{"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "ok: \"\\\"\\\\/\\b\\f\\n\\r\\t\""},
        TextCase{"\"\\u0041\\u00e9\\u20AC\\ud83d\\ude00\"",
                 "ok: \"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        TextCase{"\"\\u0000\\u001b\"", "ok: \"\\u0000\\u001b\""},
        TextCase{"\"caf\xC3\xA9\x7F\"", "ok: \"caf\xC3\xA9\x7F\""}));

// The written text alone does not show which form a number is held in, so this test asks the value
// itself.
TEST(JsonRead, NumberFormsAreKept) {
  auto u = parse_json_value("18446744073709551615");
  ASSERT_TRUE(u.ok());
  EXPECT_TRUE(u->is_u64());
  auto i = parse_json_value("-5");
  ASSERT_TRUE(i.ok());
  ASSERT_TRUE(i->is_i64());
  EXPECT_EQ(i->as_i64(), -5);
  auto z = parse_json_value("-0");
  ASSERT_TRUE(z.ok());
  ASSERT_TRUE(z->is_double());
  // Comparing with 0.0 would not do here, because -0.0 and 0.0 are equal; only the sign bit tells
  // them apart.
  EXPECT_TRUE(std::signbit(z->as_double()));
  auto d = parse_json_value("3.0");
  ASSERT_TRUE(d.ok());
  // A fraction makes the number a double even when its value is whole.
  EXPECT_TRUE(d->is_double());
  auto big = parse_json_value("-9223372036854775809");
  ASSERT_TRUE(big.ok());
  EXPECT_TRUE(big->is_double());
  // Decimal literals round to the nearest double.
  auto near = parse_json_value("0.30000000000000004441");
  ASSERT_TRUE(near.ok());
  // The literal has more digits than a double can hold and must land on the same double as the
  // shorter spelling.
  EXPECT_EQ(near->as_double(), 0.30000000000000004);
  auto sub = parse_json_value("4.9406564584124654e-324");
  ASSERT_TRUE(sub.ok());
  // This is the smallest positive double, a subnormal, so the conversion must not flush tiny
  // values to zero.
  EXPECT_EQ(sub->as_double(), 5e-324);
}

// ---------------------------------------------------------------------------
// Nesting: 127 levels read, the 128th fails where its bracket opens; a
// skipped value may nest to any depth.

TEST(JsonRead, RecursionLimitCountsTheDocumentLevel) {
  EXPECT_TRUE(parse_json_value(nested_arrays(127)).ok());
  EXPECT_EQ(value_error(nested_arrays(128)), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  // Each round adds five bytes and one level, with a key before the next brace, so that objects
  // are held to the same limit as lists.
  for (int i = 0; i < 127; ++i) objects += "{\"a\":";
  objects += "1";
  objects += std::string(127, '}');
  EXPECT_TRUE(parse_json_value(objects).ok());
  // One list around 127 objects makes the innermost object level 128.
  std::string deeper = "[" + objects + "]";
  // The list takes column 1 and 126 objects of five bytes follow, so the failing brace stands at 1
  // + 126 * 5 + 1 = 632.
  EXPECT_EQ(value_error(deeper), "recursion limit exceeded at line 1 column 632");
  // A much deeper text fails at the same column as depth 128, so the reader gives up at the first
  // bracket over the limit.
  EXPECT_EQ(value_error(nested_arrays(100000)), "recursion limit exceeded at line 1 column 128");
}

// The key "x" belongs to no field of the record, so its value is skipped and the nesting limit
// does not apply to it. The required "out" comes after it, which proves that the skip ends at
// exactly the right byte. In the unclosed text the prefix takes 5 bytes, so the end of input falls
// at 5 + 100000 = 100005.
TEST(JsonRead, UnknownKeysSkippedToAnyDepth) {
  const std::size_t depth = 100000;
  std::string arrays = "{\"x\":" + nested_arrays(depth) + ",\"out\":\"o\"}";
  EXPECT_EQ(input_error(arrays), "ok");
  std::string objects = "{\"x\":";
  // Each round opens an object and a list, so the skipped value nests 200000 levels, and the two
  // kinds of bracket have to be closed in the right order.
  for (std::size_t i = 0; i < depth; ++i) objects += "{\"k\":[1,\"s\",";
  objects += "null";
  for (std::size_t i = 0; i < depth; ++i) objects += "]}";
  objects += ",\"out\":\"o\"}";
  EXPECT_EQ(input_error(objects), "ok");
  // Unclosed at depth: the end of input inside the innermost list.
  EXPECT_EQ(input_error("{\"x\":" + std::string(depth, '[')),
            "EOF while parsing a list at line 1 column 100005");
}

TEST(JsonRead, SkippedValuesAreCheckedForForm) {
  // Several of these documents also lack "out", yet the fault in the skipped value is what gets
  // reported: a missing field only comes up when the outer object closes, and reading has stopped
  // before that.
  const TextCase cases[] = {
      {"{\"x\":[1,],\"out\":\"o\"}", "trailing comma at line 1 column 9"},
      {"{\"x\":[1 2],\"out\":\"o\"}", "expected `,` or `]` at line 1 column 9"},
      {"{\"x\":{\"a\" 1}}", "expected `:` at line 1 column 11"},
      {"{\"x\":{\"a\":1,}}", "trailing comma at line 1 column 13"},
      {"{\"x\":{\"a\":1 2}}", "expected `,` or `}` at line 1 column 13"},
      {"{\"x\":{1:2}}", "key must be a string at line 1 column 7"},
      {"{\"x\":{\"a\":1,2}}", "key must be a string at line 1 column 13"},
      {"{\"x\":[", "EOF while parsing a list at line 1 column 6"},
      {"{\"x\":{", "EOF while parsing an object at line 1 column 6"},
      {"{\"x\":[1,", "EOF while parsing a value at line 1 column 8"},
      {"{\"x\":[tru]}", "expected ident at line 1 column 10"},
      {"{\"x\":01}", "invalid number at line 1 column 7"},
      {"{\"x\":\"\\q\"}", "invalid escape at line 1 column 8"},
      {"{\"x\":\"a\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"{\"x\":]}", "expected value at line 1 column 6"},
      // A skipped number is not converted, so its size does not matter.
      {"{\"x\":1e400,\"out\":\"o\"}", "ok"},
  };
  // The input is streamed with each check, because a plain loop would otherwise not tell which
  // document failed.
  for (const auto& c : cases) EXPECT_EQ(input_error(c.input), c.expected) << c.input;
}

// ---------------------------------------------------------------------------
// Records: object and array forms, defaults, unknown, duplicate and missing
// keys, wanted kinds.

class JsonRecords : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonRecords, ErrorOrAccepted) {
  EXPECT_EQ(input_error(GetParam().input), GetParam().expected) << GetParam().input;
}

// A wrong scalar is reported at its last byte, but a wrong list or map at the byte before its
// bracket: {"out":null} gives column 11 and {"out":[1]} gives 7, the colon. A repeated key is
// reported before its colon is consumed, though after any space: column 16 for "out": and 17 for
// "out" followed by a space. In the array form, elements are matched by position, so the 2 in the
// note [1,2] is refused as a quote.
INSTANTIATE_TEST_SUITE_P(
    JsonRead, JsonRecords,
    ::testing::Values(
        TextCase{"{}", "missing field `out` at line 1 column 2"},
        TextCase{"{\"notes\":[]}", "missing field `out` at line 1 column 12"},
        TextCase{"[]",
                 "invalid length 0, expected struct Input with 2 elements at line 1 column 2"},
        TextCase{"[ ]",
                 "invalid length 0, expected struct Input with 2 elements at line 1 column 3"},
        TextCase{"[\"o\"]", "ok"}, TextCase{"[\"o\",[]]", "ok"},
        TextCase{"[\"o\",[],1]", "trailing characters at line 1 column 9"},
        TextCase{"[\"o\",[],]", "trailing comma at line 1 column 9"},
        TextCase{"[\"o\",[] 1]", "trailing characters at line 1 column 9"},
        TextCase{"[\"o\",[]", "EOF while parsing a list at line 1 column 7"},
        TextCase{"[\"o\",[],", "EOF while parsing a value at line 1 column 8"},
        TextCase{"{\"out\":\"a\",\"out\":\"b\"}", "duplicate field `out` at line 1 column 16"},
        TextCase{"{\"out\":\"a\",\"out\" :1}", "duplicate field `out` at line 1 column 17"},
        TextCase{"{\"notes\":[{\"page\":1,\"page\":2}],\"out\":\"o\"}",
                 "duplicate field `page` at line 1 column 26"},
        TextCase{"{\"out\":\"o\",\"extra\":{\"a\":[1,{\"b\":null}]},\"notes\":[{\"x\":[]}]}", "ok"},
        TextCase{"5", "invalid type: integer `5`, expected struct Input at line 1 column 1"},
        TextCase{"\"x\"", "invalid type: string \"x\", expected struct Input at line 1 column 3"},
        TextCase{"null", "invalid type: null, expected struct Input at line 1 column 4"},
        TextCase{"{\"out\":null}", "invalid type: null, expected a string at line 1 column 11"},
        TextCase{"{\"out\":true}",
                 "invalid type: boolean `true`, expected a string at line 1 column 11"},
        TextCase{"{\"out\":-5}",
                 "invalid type: integer `-5`, expected a string at line 1 column 9"},
        TextCase{"{\"out\":[1]}", "invalid type: sequence, expected a string at line 1 column 7"},
        TextCase{"{\"out\":{}}", "invalid type: map, expected a string at line 1 column 7"},
        TextCase{"{\"out\":nul}", "expected ident at line 1 column 11"},
        TextCase{"{\"out\":\"o\",\"notes\":{}}",
                 "invalid type: map, expected a sequence at line 1 column 19"},
        TextCase{"{\"out\":\"o\",\"notes\":\"a\\\"b\\n\"}",
                 "invalid type: string \"a\\\"b\\n\", expected a sequence at line 1 column 27"},
        TextCase{"{\"out\":\"o\",\"notes\":[7]}",
                 "invalid type: integer `7`, expected struct Note at line 1 column 21"},
        TextCase{"{\"out\":\"o\",\"notes\":[{\"quote\":null}]}",
                 "invalid type: null, expected a string at line 1 column 33"},
        TextCase{"{\"out\":\"o\",\"notes\":[[1,2]]}",
                 "invalid type: integer `2`, expected a string at line 1 column 24"},
        TextCase{"{\"out\":\"o\",\"notes\":[[1,\"q\",\"c\",\"l\",5]]}",
                 "trailing characters at line 1 column 36"},
        TextCase{"{\n  \"out\": 5\n}",
                 "invalid type: integer `5`, expected a string at line 2 column 10"},
        TextCase{"{\"out\":\"o\"} {}", "trailing characters at line 1 column 13"},
        TextCase{"{\"out\":\"o\"}[", "trailing characters at line 1 column 12"},
        TextCase{"{\"out\":\"o\"} \n ", "ok"},
        TextCase{"{\"out\" \"o\"}", "expected `:` at line 1 column 8"}));

// An unsigned integer field takes only the unsigned form.
class JsonU64Field : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonU64Field, WrongFormsNamed) {
  // The input becomes the "page" of a single note inside an otherwise valid document, so that only
  // this field can cause a failure.
  std::string text = std::string("{\"out\":\"o\",\"notes\":[{\"page\":") + GetParam().input + "}]}";
  auto r = from_json_text<ProbeInput>(text);
  // The prefix chooses the branch. Taking up to three characters from the start also works for a
  // shorter text, which then simply does not match.
  if (std::string_view(GetParam().expected).substr(0, 3) == "ok ") {
    ASSERT_TRUE(r.ok()) << r.error();
    // Adding 3 to the pointer steps over "ok " and leaves the digits to compare.
    EXPECT_EQ(std::to_string(r->notes.at(0).page), GetParam().expected + 3);
  } else {
    ASSERT_FALSE(r.ok());
    // The position is where the value ends (or opens, for a list or map).
    EXPECT_EQ(r.error().substr(0, r.error().find(" at line")), GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    JsonRead, JsonU64Field,
    ::testing::Values(TextCase{"0", "ok 0"}, TextCase{"7", "ok 7"},
                      TextCase{"18446744073709551615", "ok 18446744073709551615"},
                      TextCase{"-5", "invalid value: integer `-5`, expected u64"},
                      TextCase{"-9223372036854775808",
                               "invalid value: integer `-9223372036854775808`, expected u64"},
                      TextCase{"1.5", "invalid type: floating point `1.5`, expected u64"},
                      TextCase{"1e3", "invalid type: floating point `1000.0`, expected u64"},
                      TextCase{"3.0", "invalid type: floating point `3.0`, expected u64"},
                      TextCase{"-0", "invalid type: floating point `-0.0`, expected u64"},
                      TextCase{"1e-7", "invalid type: floating point `0.0000001`, expected u64"},
                      TextCase{"1e20",
                               "invalid type: floating point `100000000000000000000.0`, expected "
                               "u64"},
                      TextCase{"18446744073709551616",
                               "invalid type: floating point `18446744073709552000.0`, expected "
                               "u64"},
                      TextCase{"1e400", "number out of range"},
                      TextCase{"\"3\"", "invalid type: string \"3\", expected u64"},
                      TextCase{"null", "invalid type: null, expected u64"},
                      TextCase{"false", "invalid type: boolean `false`, expected u64"},
                      TextCase{"[]", "invalid type: sequence, expected u64"},
                      TextCase{"{}", "invalid type: map, expected u64"},
                      TextCase{"x", "expected value"}));

// The notes precede the required "out", and an unknown key follows it. Empty objects surround the
// filled notes, so a value carried over from one list element to the next would show up in the
// last note or its neighbours.
TEST(JsonRead, RecordFieldsAndDefaults) {
  auto r = from_json_text<ProbeInput>(
      "{\"notes\":[{},[3,\"q\",\"c\"],{\"location\":\"L\",\"page\":2,\"comment\":\"x\\ny\"},{}],"
      "\"out\":\"a/b.md\",\"more\":[1,{\"z\":true}]}");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "a/b.md");
  ASSERT_EQ(r->notes.size(), 4u);
  EXPECT_EQ(r->notes[0].page, 0u);
  EXPECT_EQ(r->notes[0].quote, "");
  EXPECT_EQ(r->notes[1].page, 3u);
  EXPECT_EQ(r->notes[1].quote, "q");
  EXPECT_EQ(r->notes[1].comment, "c");
  EXPECT_EQ(r->notes[1].location, "");
  EXPECT_EQ(r->notes[2].page, 2u);
  EXPECT_EQ(r->notes[2].comment, "x\ny");
  EXPECT_EQ(r->notes[2].location, "L");
  // The shortest accepted array form: the trailing "notes" element is left out and the list stays
  // empty.
  auto only_out = from_json_text<ProbeInput>("[\"o\"]");
  ASSERT_TRUE(only_out.ok());
  EXPECT_TRUE(only_out->notes.empty());
}

// Texts read as views decode and fail exactly as copied ones; only the
// strings with escapes are decoded into the store, the others view the text.
TEST(JsonRead, ViewedTextsAgreeWithCopiedTexts) {
  // The first two texts are valid and the others fail inside a note, through a raw newline, a bad
  // escape, a lone surrogate, a cut-off string, a wrong kind and a repeated key.
  const char* texts[] = {
      ("{\"out\":\"o\",\"notes\":[{\"quote\":\"plain\",\"comment\":"
       "\"a\\\"b\\n\\u00e9\\ud83d\\ude00\"}]}"),
      "{\"out\":\"o\",\"notes\":[[3,\"q\",\"\",\"L\\/\"],{\"location\":\"\\t\"}]}",
      "{\"out\":\"o\",\"notes\":[{\"quote\":\"a\nb\"}]}",
      "{\"out\":\"o\",\"notes\":[{\"quote\":\"a\\x\"}]}",
      "{\"out\":\"o\",\"notes\":[{\"quote\":\"\\ud800\"}]}",
      "{\"out\":\"o\",\"notes\":[{\"quote\":\"abc",
      "{\"out\":\"o\",\"notes\":[{\"quote\":\"ab\\",
      "{\"out\":\"o\",\"notes\":[{\"quote\":null}]}",
      "{\"out\":\"o\",\"notes\":[{\"quote\":\"x\",\"quote\":\"y\"}]}",
  };
  for (std::string_view text : texts) {
    auto copied = from_json_text<ProbeInput>(text);
    // A deque keeps its elements in place when it grows at the end, so views into earlier strings
    // stay valid while more are added. In a vector, growth could move short strings together with
    // their characters.
    std::deque<std::string> store;
    ViewInput viewed;
    auto r = from_json_text_viewing(text, store, viewed);
    // Both readers must agree on acceptance before either result is used.
    ASSERT_EQ(r.ok(), copied.ok()) << text;
    if (!r.ok()) {
      EXPECT_EQ(r.error(), copied.error()) << text;
      // After a failure only the messages are compared, since there is no complete record to look
      // at.
      continue;
    }
    ASSERT_EQ(viewed.notes.size(), copied->notes.size()) << text;
    // Counts the texts that lie outside the input, to be compared with the size of the store. In
    // the second document these are "L\/" and "\t", so the store must hold two strings.
    std::size_t escaped = 0;
    for (std::size_t n = 0; n < viewed.notes.size(); ++n) {
      const ViewNote& v = viewed.notes[n];
      const ProbeNote& c = copied->notes[n];
      EXPECT_EQ(v.page, c.page) << text;
      // Each pair joins a view with a pointer to the copied string of the same field, so one loop
      // body covers the three texts without copying them again.
      for (auto [view, copy] : {std::pair{v.quote, &c.quote}, std::pair{v.comment, &c.comment},
                                std::pair{v.location, &c.location}}) {
        EXPECT_EQ(view, *copy) << text;
        // An absent text is the default, an empty view of nothing.
        if (view.data() == nullptr) continue;
        bool in_text = view.data() >= text.data() && view.data() <= text.data() + text.size();
        if (!in_text) ++escaped;
      }
    }
    // Equality works in both directions: an unescaped text put into the store, or an escaped one
    // stored twice, would make the store larger than the count.
    EXPECT_EQ(store.size(), escaped) << text;
  }
}

// The second note breaks at -1, whose last digit is column 41. The later "out":2 is both a
// repeated key and a wrong kind, but it must not be reached or replace the first message.
TEST(JsonRead, ErrorsInsideNestedRecordsKeepTheirOwnPosition) {
  // The first error wins, even though the outer records then stop.
  EXPECT_EQ(input_error("{\"out\":\"o\",\"notes\":[{\"page\":1},{\"page\":-1}],\"out\":2}"),
            "invalid value: integer `-1`, expected u64 at line 1 column 41");
}

}  // namespace
}  // namespace tavok
