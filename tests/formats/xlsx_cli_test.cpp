// sheet-read on Office Open XML files: the exact document bytes and
// messages that the reader's values and failures lead to.
#include <gtest/gtest.h>

#include "support/run_tool.h"

namespace tavok {
namespace {

using test::fixture;
using test::run_tool;

TEST(XlsxCli, Documents) {
  const std::pair<const char*, const char*> cases[] = {
      {"xlsx/values.xlsx",
       "{\"sheets\":[{\"name\":\"Values\",\"rows\":[[\"plain\",\"rich text\",\"漢字\","
       "\"line1\\r\\nline2\",\"_x0041_ and A\",\"\",\"a <b> & ☺\",\"\",\"😀\"],"
       "[42.0,2.5,-0.001,true,false,\"formula text\",\"inline\",\"inline\","
       "\"2023-03-15T12:00:00\"],"
       "[\"2023-03-15\",\"2023-03-15 12:00\",\"1900-01-01 12:00\",7.0,\"1899-12-31 06:00\",3.0,"
       "5.0],[],[\"x\\ry\"]],\"truncated\":false},"
       "{\"name\":\"Errors & codes\",\"rows\":[[\"#Div0\",\"#NA\",\"#Name\",\"#Null\",\"#Num\","
       "\"#Ref\",\"#Value\",\"#GettingData\",\"#SPILL!\"]],\"truncated\":false},"
       "{\"name\":\"Chart\",\"rows\":[],\"truncated\":false},"
       "{\"name\":\"Empty\",\"rows\":[],\"truncated\":false}]}"},
      {"xlsx/layout.xlsx",
       "{\"sheets\":[{\"name\":\"C3\",\"rows\":[[\"only\"]],\"truncated\":false},"
       "{\"name\":\"NoRefs\",\"rows\":[[1.0,2.0],[],[],[null,3.0,4.0],[5.0],[],[],[],"
       "[null,null,6.0,7.0]],\"truncated\":false},"
       "{\"name\":\"Foreign\",\"rows\":[[1.0],[],[3.0]],\"truncated\":false},"
       "{\"name\":\"Doctype\",\"rows\":[[\"\",\"keepx&y\",\"<cdata>\"]],\"truncated\":false}]}"},
      {"xlsx/strict.xlsx",
       "{\"sheets\":[{\"name\":\"Strict\",\"rows\":[[\"strict\",\"1904-01-01\",12.5]],"
       "\"truncated\":false}]}"},
      // The damaged sheets are left out; the sound one remains.
      {"xlsx/bomb.xlsx", "{\"sheets\":[{\"name\":\"Fine\",\"rows\":[[1.0]],\"truncated\":false}]}"},
      {"xlsx/xml_error.xlsx",
       "{\"sheets\":[{\"name\":\"Fine\",\"rows\":[[1.0]],\"truncated\":false}]}"},
      // Every part UTF-16, in both byte orders, with and without a mark.
      {"xlsx/utf16.xlsx",
       "{\"sheets\":[{\"name\":\"Café 日本\",\"rows\":[[\"Café 日本\",\"😀 𐐀 Ж\","
       "\"inline à & 🙂\"],[42.0,\"2023-03-15\",true]],\"truncated\":false},"
       "{\"name\":\"Zweite Übersicht\",\"rows\":[[\"ü = 😀 𐐀 Ж\"]],\"truncated\":false}]}"},
  };
  for (auto [file, document] : cases) {
    auto r = run_tool({"sheet-read", fixture(file)});
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    EXPECT_EQ(r.out, document) << file;
    EXPECT_EQ(r.err, "");
  }
}

// 18 MB of long repeated texts in 150 KB (122:1), as real sheets compress:
// read whole, every row and every cell.
TEST(XlsxCli, HighlyCompressibleSheetIsRead) {
  auto r = run_tool({"sheet-read", fixture("xlsx/compressible.xlsx")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string phrase = [] {
    std::string p;
    for (int i = 0; i < 16; ++i)
      p += "Quarterly review of the regional account, carried forward unchanged. ";
    return p;
  }();
  auto row = [&](int n) {
    std::string out = "[\"short " + std::to_string(n % 2) + "\"";
    for (int c = 0; c < 9; ++c) out += ",\"" + phrase + std::to_string(n) + "\"";
    return out + "," + std::to_string(n) + ".0]";
  };
  std::string rows;
  for (int n = 1; n <= 1750; ++n) rows += (n == 1 ? "" : ",") + row(n);
  EXPECT_TRUE(r.out ==
              "{\"sheets\":[{\"name\":\"Long\",\"rows\":[" + rows + "],\"truncated\":false}]}")
      << r.out.substr(0, 200);
}

TEST(XlsxCli, Messages) {
  const std::pair<std::string, const char*> cases[] = {
      {"missing.xlsx",
       "Couldn't read the workbook: Xlsx error: I/O error: No such file or directory (os error "
       "2)\n"},
      {fixture("xlsx/encrypted.xlsx"),
       "Couldn't read the workbook: Xlsx error: the workbook is password protected\n"},
      // Offsets in a UTF-16 part count bytes of its UTF-8 decoding.
      {fixture("xlsx/utf16_unpaired.xlsx"),
       "Couldn't read the workbook: Xlsx error: XML error in xl/workbook.xml: invalid UTF-16 (an "
       "unpaired surrogate) at byte 236\n"},
      {fixture("xlsx/truncated.xlsx"),
       "Couldn't read the workbook: Xlsx error: not a ZIP archive (no central directory "
       "found)\n"},
  };
  for (const auto& [path, message] : cases) {
    auto r = run_tool({"sheet-read", path});
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
  }
}

}  // namespace
}  // namespace tavok
