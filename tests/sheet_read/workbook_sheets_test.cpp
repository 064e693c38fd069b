#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sheet_read/sheet_read.h"

namespace tavok {
namespace {

// A workbook whose sheets are scripts pushing cells, or failures.
class FakeWorkbook : public WorkbookReader {
 public:
  struct FakeSheet {
    FakeSheet(std::string n, std::function<bool(CellSink&)> c, std::string src = {})
        : name(std::move(n)), cells(std::move(c)), source(std::move(src)) {}
    std::string name;
    std::function<bool(CellSink&)> cells;  // false: the sheet cannot be read
    std::string source;                    // where its cells come from; empty: unknown
  };
  explicit FakeWorkbook(std::vector<FakeSheet> sheets) : sheets_(std::move(sheets)) {
    for (auto& s : sheets_) names_.push_back(s.name);
  }
  const std::vector<std::string>& sheet_names() const override { return names_; }
  Result<void> read_sheet(std::size_t index, CellSink& sink) override {
    ++reads;
    if (!sheets_.at(index).cells(sink)) return fail("Xlsx error: sheet unreadable");
    return {};
  }
  std::string sheet_source(std::size_t index) const override { return sheets_.at(index).source; }
  int reads = 0;

 private:
  std::vector<FakeSheet> sheets_;
  std::vector<std::string> names_;
};

std::string document(FakeWorkbook& book, std::string_view path) {
  auto doc = read_workbook_document(book, path);
  return doc ? *doc : "error: " + doc.error();
}

TEST(WorkbookSheets, SheetsSharingASourceAreReadOnce) {
  auto seven = [](CellSink& s) { return s.cell(0, 0, CellValue::make_integer(7)); };
  auto broken = [](CellSink&) { return false; };
  FakeWorkbook book({
      {"A", seven, "p1"},
      {"B", broken, "p2"},
      {"C", seven, "p1"},
      {"D", broken, "p2"},
      {"E", seven, ""},
      {"F", seven, ""},
  });
  EXPECT_EQ(document(book, "b.xlsx"),
            "{\"sheets\":[{\"name\":\"A\",\"rows\":[[7]],\"truncated\":false},"
            "{\"name\":\"C\",\"rows\":[[7]],\"truncated\":false},"
            "{\"name\":\"E\",\"rows\":[[7]],\"truncated\":false},"
            "{\"name\":\"F\",\"rows\":[[7]],\"truncated\":false}]}");
  EXPECT_EQ(book.reads, 4);  // A, B, E and F
}

TEST(WorkbookSheets, AnOversizedDocumentIsRefused) {
  auto text = [](CellSink& s) { return s.cell(0, 0, CellValue::make_text(std::string(600, 'x'))); };
  FakeWorkbook book({{"A", text, "p"}, {"B", text, "p"}, {"C", text, "p"}});
  auto doc = read_workbook_document(book, "b.xlsx", std::size_t{1} << 10);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error(), "the document would be larger than 0 MiB");
  EXPECT_TRUE(read_workbook_document(book, "b.xlsx", std::size_t{4} << 10));
}

TEST(WorkbookSheets, EverySheetInOrderAndUnreadableOnesLeftOut) {
  FakeWorkbook book({
      {"Zeta", [](CellSink& s) { return s.cell(2, 2, CellValue::make_integer(7)); }},
      {"Broken",
       [](CellSink& s) {
         s.cell(0, 0, CellValue::make_text("partial"));
         return false;
       }},
      {"Empty", [](CellSink&) { return true; }},
      {"Alpha",
       [](CellSink& s) {
         s.cell(0, 0, CellValue::make_date(45000.5, false, false));
         s.cell(0, 1, CellValue::make_error(CellError::Div0));
         s.cell(1, 1, CellValue::make_number(7));
         return true;
       }},
  });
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
  FakeWorkbook book(
      {{"A", [](CellSink&) { return false; }}, {"B", [](CellSink&) { return false; }}});
  EXPECT_EQ(document(book, "f.ods"), "{\"saveAs\":\"f.xlsx\",\"sheets\":[]}");
}

TEST(SourceKind, ByExtensionAlone) {
  EXPECT_EQ(source_kind("data.csv"), SourceKind::CommaText);
  EXPECT_EQ(source_kind("data.CSV"), SourceKind::CommaText);
  EXPECT_EQ(source_kind("data.Tsv"), SourceKind::TabText);
  EXPECT_EQ(source_kind("data.txt"), SourceKind::Workbook);
  EXPECT_EQ(source_kind("/tmp/.csv"), SourceKind::Workbook);
  EXPECT_EQ(source_kind("a.csv/"), SourceKind::CommaText);
  EXPECT_EQ(source_kind(""), SourceKind::Workbook);
}

}  // namespace
}  // namespace tavok
