/*
 * Checks how a workbook becomes a JSON document, using an in-memory FakeWorkbook in place of real
 * files. Each fake sheet gives its cells and, where needed, a point of failure and a source name.
 * The path passed beside the book only decides the marks, and source_kind is tested on paths
 * alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheet_read/sheet_read.h"
#include "support/fake_workbook.h"

namespace tavok {
namespace {

using test::FakeWorkbook;
constexpr std::size_t kNever = FakeWorkbook::kNeverFails;

// Turns a refusal into text, so one string comparison covers both outcomes. A document starts with
// a brace and cannot be mistaken for an error.
std::string document(FakeWorkbook& book, std::string_view path) {
  auto doc = read_workbook_document(book, path);
  return doc ? *doc : "error: " + doc.error();
}

TEST(WorkbookSheets, SheetsSharingASourceAreReadOnce) {
  const std::vector<test::FakeCell> seven = {{0, 0, CellValue::make_integer(7)}};
  FakeWorkbook book({
      {"A", seven, kNever, "p1"},
      {"B", {}, 0, "p2"},
      {"C", seven, kNever, "p1"},
      {"D", {}, 0, "p2"},
      {"E", seven, kNever, ""},
      {"F", seven, kNever, ""},
  });
  EXPECT_EQ(document(book, "b.xlsx"),
            "{\"sheets\":[{\"name\":\"A\",\"rows\":[[7]],\"truncated\":false},"
            "{\"name\":\"C\",\"rows\":[[7]],\"truncated\":false},"
            "{\"name\":\"E\",\"rows\":[[7]],\"truncated\":false},"
            "{\"name\":\"F\",\"rows\":[[7]],\"truncated\":false}]}");
  // The failed read of B also serves D. Equal cells alone are not sharing: E and F match A and are
  // still read.
  EXPECT_EQ(book.reads, 4);  // A, B, E and F
}

TEST(WorkbookSheets, AnOversizedDocumentIsRefused) {
  const std::string long_text(600, 'x');
  const std::vector<test::FakeCell> text = {{0, 0, CellValue::make_text(long_text)}};
  FakeWorkbook book({{"A", text, kNever, "p"}, {"B", text, kNever, "p"}, {"C", text, kNever, "p"}});
  // One sheet takes 644 bytes, so two already pass 1024, while the whole document of 1947 bytes
  // fits in 4096. Sheets that share a source still count in full.
  auto doc = read_workbook_document(book, "b.xlsx", std::size_t{1} << 10);
  ASSERT_FALSE(doc);
  // The limit is shown in whole MiB, so 1024 bytes round down to 0.
  EXPECT_EQ(doc.error(), "the document would be larger than 0 MiB");
  EXPECT_TRUE(read_workbook_document(book, "b.xlsx", std::size_t{4} << 10));
}

TEST(WorkbookSheets, EverySheetInOrderAndUnreadableOnesLeftOut) {
  FakeWorkbook book({
      {"Zeta", {{2, 2, CellValue::make_integer(7)}}},
      {"Broken", {{0, 0, CellValue::make_text("partial")}}, 1},
      {"Empty", {}},
      {"Alpha",
       {{0, 0, CellValue::make_date(45000.5, false, false)},
        {0, 1, CellValue::make_error(CellError::Div0)},
        {1, 1, CellValue::make_number(7)}}},
  });
  // Rows start at the first used cell, so Zeta's cell at (2, 2) gives [[7]]. Serial 45000.5 is
  // noon on 2023-03-15, and the missing cell at (1, 0) becomes null.
  EXPECT_EQ(document(book, "/d/b.xlsx"),
            "{\"sheets\":[{\"name\":\"Zeta\",\"rows\":[[7]],\"truncated\":false},"
            "{\"name\":\"Empty\",\"rows\":[],\"truncated\":false},"
            "{\"name\":\"Alpha\",\"rows\":[[\"2023-03-15 12:00\",\"#Div0\"],[null,7.0]],"
            "\"truncated\":false}]}");
}

TEST(WorkbookSheets, MarksByExtension) {
  struct Case {
    std::string path, doc;
  };
  // Only the last extension is replaced, and the directory is kept. Unlike xls, xla gets no mark.
  const Case cases[] = {
      {"report.XLSB", "{\"readOnly\":true,\"sheets\":[]}"},
      {"/data/Q1.XLS", "{\"saveAs\":\"/data/Q1.xlsx\",\"sheets\":[]}"},
      {"a.b.xls", "{\"saveAs\":\"a.b.xlsx\",\"sheets\":[]}"},
      {"/data/plan.ods", "{\"saveAs\":\"/data/plan.xlsx\",\"sheets\":[]}"},
      {"x.xlsx", "{\"sheets\":[]}"},
      {"x.xlsm", "{\"sheets\":[]}"},
      {"x.xla", "{\"sheets\":[]}"},
      {"x.xlam", "{\"sheets\":[]}"},
      {"x.bin", "{\"sheets\":[]}"},
      {"", "{\"sheets\":[]}"},
  };
  for (const Case& c : cases) {
    FakeWorkbook none({});
    EXPECT_EQ(document(none, c.path), c.doc) << c.path;
  }
}

TEST(WorkbookSheets, AllSheetsFailingGivesNoSheetsButTheMark) {
  FakeWorkbook book({{"A", {}, 0}, {"B", {}, 0}});
  // Unreadable sheets are not an error, even when none is left.
  EXPECT_EQ(document(book, "f.ods"), "{\"saveAs\":\"f.xlsx\",\"sheets\":[]}");
}

TEST(SourceKind, ByExtensionAlone) {
  EXPECT_EQ(source_kind("data.csv"), SourceKind::CommaText);
  EXPECT_EQ(source_kind("data.CSV"), SourceKind::CommaText);
  EXPECT_EQ(source_kind("data.Tsv"), SourceKind::TabText);
  EXPECT_EQ(source_kind("data.txt"), SourceKind::Workbook);
  // A name whose only dot comes first has no extension, while a trailing slash, as in the next
  // case, is ignored.
  EXPECT_EQ(source_kind("/tmp/.csv"), SourceKind::Workbook);
  EXPECT_EQ(source_kind("a.csv/"), SourceKind::CommaText);
  EXPECT_EQ(source_kind(""), SourceKind::Workbook);
}

}  // namespace
}  // namespace tavok
