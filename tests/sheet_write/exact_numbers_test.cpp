// Number cells of a saved workbook hold exactly the request's value: the
// writer library's 16 significant digits are too few for many doubles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "formats/zip_archive.h"
#include "json/book.h"
#include "sheet_write/workbook_writer.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

struct NumberCase {
  std::string literal;  // the cell as the request writes it
  double value;         // the double that cell A1 must read back as
};

// The text of cell A1's value in the first worksheet of `path`.
std::string a1_value(const std::string& path) {
  auto zip = ZipArchive::open(path);
  EXPECT_TRUE(zip) << zip.error();
  if (!zip) return {};
  auto xml = (*zip)->read_member("xl/worksheets/sheet1.xml", 1 << 20);
  EXPECT_TRUE(xml) << xml.error();
  if (!xml) return {};
  const std::string open = "<c r=\"A1\"><v>";
  std::size_t at = xml->find(open);
  if (at == std::string::npos) return {};
  at += open.size();
  return xml->substr(at, xml->find('<', at) - at);
}

class ExactNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ExactNumber, ReadsBackAsTheSameDouble) {
  const NumberCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir.file("n.xlsx");
  auto r = test::run_tool({"sheet-write", path},
                          R"({"sheets":[{"name":"N","rows":[[)" + c.literal + R"(,"x"]]}]})");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = a1_value(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << c.literal << " stored as " << text;
}

INSTANTIATE_TEST_SUITE_P(
    SavedNumbers, ExactNumber,
    ::testing::Values(NumberCase{"0.30000000000000004", 0.30000000000000004},
                      NumberCase{"0.12345678901234568", 0.12345678901234568},
                      NumberCase{"1.7976931348623157e308", 1.7976931348623157e308},
                      NumberCase{"2.2250738585072014e-308", 2.2250738585072014e-308},
                      NumberCase{"123456789012345678", 123456789012345678.0},
                      NumberCase{"-9223372036854775807", -9223372036854775807.0},
                      NumberCase{"2.5", 2.5}, NumberCase{"0.1", 0.1}));

TEST(ExactNumber, AlsoWhenTheLibraryWritesTheFileItself) {
  test::TempDir dir;
  const std::string path = dir.file("n.xlsx.tavok-tmp");
  Book book;
  book.sheets.push_back(Sheet{"N", {{JsonValue(0.30000000000000004), JsonValue("x")}}, false});
  SaveOutcome outcome = write_workbook(book, path, PackageRoute::Direct);
  ASSERT_EQ(outcome.kind, SaveOutcome::Kind::Written) << outcome.text;
  EXPECT_EQ(a1_value(path), "0.30000000000000004");
}

TEST(ExactNumber, SurvivesARoundTripThroughSheetRead) {
  test::TempDir dir;
  const std::string path = dir.file("n.xlsx");
  const std::string rows = R"([[0.30000000000000004,1.7976931348623157e+308,"=1+1",true,"t"]])";
  auto w =
      test::run_tool({"sheet-write", path}, R"({"sheets":[{"name":"N","rows":)" + rows + "}]}");
  ASSERT_EQ(w.status, 0) << w.err;
  auto r = test::run_tool({"sheet-read", path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            R"({"sheets":[{"name":"N","rows":[[0.30000000000000004,1.7976931348623157e+308,0.0,)"
            R"(true,"t"]],"truncated":false}]})");
}

}  // namespace
}  // namespace tavok
