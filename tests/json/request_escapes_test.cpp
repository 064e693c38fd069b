// Escapes in request strings: which description each broken \u escape gets,
// whether the string is a cell, a key or a skipped value.
#include <gtest/gtest.h>

#include <string>

#include "json/json_value.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

struct EscapeCase {
  std::string cell;   // the JSON text of one cell of the first row
  std::string error;  // the description after "The grid could not be read: "
};

class BrokenEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(BrokenEscape, IsReportedWithItsPosition) {
  const EscapeCase& c = GetParam();
  test::TempDir dir;
  // The prefix is 32 bytes long: positions below count from its end.
  const std::string request = "{\"sheets\":[{\"name\":\"A\",\"rows\":[[" + c.cell + "]]}]}";
  auto r = test::run_tool({"sheet-write", dir.file("out.csv")}, request);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "The grid could not be read: " + c.error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Request, BrokenEscape,
    ::testing::Values(
        // A leading surrogate that no escaped trailing one follows stands
        // alone, whatever follows it instead.
        EscapeCase{R"("\ud800")", "lone leading surrogate in hex escape at line 1 column 40"},
        EscapeCase{R"("\ud800x")", "lone leading surrogate in hex escape at line 1 column 40"},
        EscapeCase{R"("\ud800\n")", "lone leading surrogate in hex escape at line 1 column 41"},
        EscapeCase{R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 45"},
        // A byte that is not a hexadecimal digit is an invalid escape, also
        // when fewer than four bytes are left after \u.
        EscapeCase{R"("\u12")", "invalid escape at line 1 column 38"},
        EscapeCase{R"("\u1")", "invalid escape at line 1 column 37"},
        EscapeCase{R"("\u")", "invalid escape at line 1 column 36"}));

TEST(BrokenEscape, InputEndingInsideTheEscapeEndsTheString) {
  test::TempDir dir;
  for (std::string text : {"{\"sheets\":[{\"name\":\"\\u12", "{\"sheets\":[{\"name\":\"\\ud800"}) {
    auto r = test::run_tool({"sheet-write", dir.file("out.csv")}, text);
    EXPECT_EQ(r.err, "The grid could not be read: EOF while parsing a string at line 1 column " +
                         std::to_string(text.size()) + "\n")
        << text;
  }
}

TEST(BrokenEscape, PairedSurrogatesGiveOneCharacter) {
  test::TempDir dir;
  auto r = test::run_tool({"sheet-write", dir.file("out.csv")},
                          R"({"sheets":[{"name":"A","rows":[["\ud83d\ude00"]]}]})");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::read_file(dir.file("out.csv")), "\xF0\x9F\x98\x80\n");
}

}  // namespace
}  // namespace tavok
