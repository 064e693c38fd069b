// Workbook writing: what the package holds, checked by unzipping it, and
// which documents are refused early or at save.
#include <gtest/gtest.h>

#include "sheet_write/read_back.h"
#include "sheet_write/workbook_writer.h"
#include "sheet_write_support.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

using test::exists;
using test::TempDir;
using test::write_file;
using test::zip_member;
using Row = std::vector<JsonValue>;

// Keeps the temporary directory next to the outcome, so that a test can go on reading the package
// after the save. `dir` has to stay above `path`: members are initialised in the order of their
// declaration, and `path` is built from `dir`.
struct Saved {
  TempDir dir;
  std::string path = dir.file("book.xlsx.tavok-tmp");
  SaveOutcome outcome;
  // A missing or damaged member comes back as an empty string, so an EXPECT_FALSE(contains(...))
  // on it passes by itself. Pair such a check with a positive one on the same part.
  std::string part(const std::string& name) const { return zip_member(path, name).value_or(""); }
};

// Leaves the outcome unchecked, because the tests of refused documents save through here as well.
// A test that expects a package has to assert `Written` first.
std::unique_ptr<Saved> save(const Book& book) {
  auto s = std::make_unique<Saved>();
  s->outcome = write_workbook(book, s->path);
  return s;
}

bool contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

TEST(WriteWorkbook, SheetsCellsAndParts) {
  Book b;
  b.sheets.push_back(Sheet{
      "Q1/Q2 [final]?",
      {{JsonValue(nullptr), JsonValue(1)},
       {},
       {JsonValue("x"), JsonValue(true), JsonValue(false), JsonValue(-2), JsonValue(2.5),
        JsonValue(""), JsonValue(" =1"), JsonValue("42")},
       {JsonValue(std::uint64_t{9007199254740993u}),
        JsonValue(JsonValue::Array{JsonValue(1), JsonValue(2)}),
        JsonValue(JsonValue::Object{{"b", JsonValue(1)}, {"a", JsonValue(2)}}), JsonValue("x")}},
      true});
  // A text that starts with "=" becomes a formula. " =1" in the first sheet starts with a blank
  // and so stays a text.
  b.sheets.push_back(Sheet{"Second", {{JsonValue("=SUM(A1:A3)")}}, false});
  auto s = save(b);
  ASSERT_EQ(s->outcome.kind, SaveOutcome::Kind::Written) << s->outcome.text;

  for (const char* part : {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                           "docProps/core.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/styles.xml",
                           "xl/theme/theme1.xml", "xl/sharedStrings.xml"}) {
    EXPECT_TRUE(zip_member(s->path, part)) << part;
  }
  // None of the formulas here is written with a `cm` attribute, so the package has no metadata
  // part. The Formulas test covers the opposite case.
  EXPECT_FALSE(zip_member(s->path, "xl/metadata.xml"));

  std::string wb = s->part("xl/workbook.xml");
  // The characters / [ ] and ? are dropped from a sheet name, not replaced: "Q1/Q2 [final]?"
  // becomes "Q1Q2 final".
  EXPECT_TRUE(contains(wb, "<sheet name=\"Q1Q2 final\" sheetId=\"1\""));
  EXPECT_TRUE(contains(wb, "<sheet name=\"Second\" sheetId=\"2\""));
  // Formula cells are stored with the value 0. This flag makes the spreadsheet program calculate
  // them when it opens the file, so the 0 is not taken for a result.
  EXPECT_TRUE(contains(wb, "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/>"));

  std::string s1 = s->part("xl/worksheets/sheet1.xml");
  EXPECT_TRUE(contains(s1, "tabSelected=\"1\""));
  EXPECT_TRUE(contains(s1, "<c r=\"B1\"><v>1</v></c>"));
  // A null writes no cell but still takes its column, which is why the 1 after it is in B1. In the
  // same way the empty second row writes no row element, and the next row is still number 3.
  EXPECT_FALSE(contains(s1, "r=\"A1\""));
  EXPECT_FALSE(contains(s1, "<row r=\"2\""));
  EXPECT_TRUE(contains(s1, "<c r=\"A3\" t=\"s\"><v>0</v></c>"));
  EXPECT_TRUE(contains(s1, "<c r=\"B3\" t=\"b\"><v>1</v></c>"));
  EXPECT_TRUE(contains(s1, "<c r=\"C3\" t=\"b\"><v>0</v></c>"));
  EXPECT_TRUE(contains(s1, "<c r=\"D3\"><v>-2</v></c>"));
  EXPECT_TRUE(contains(s1, "<c r=\"E3\"><v>2.5</v></c>"));
  EXPECT_FALSE(contains(s1, "r=\"F3\""));  // the empty string
  EXPECT_TRUE(contains(s1, "<c r=\"G3\" t=\"s\">"));
  EXPECT_TRUE(contains(s1, "<c r=\"H3\" t=\"s\">"));
  // 9007199254740993 is 2^53 + 1, which a double cannot hold. It lies halfway between two doubles
  // and rounds to the even one, 9007199254740992.
  EXPECT_TRUE(contains(s1, "<c r=\"A4\"><v>9007199254740992</v></c>"));
  // The repeated "x" shares one table entry.
  EXPECT_TRUE(contains(s1, "<c r=\"D4\" t=\"s\"><v>0</v></c>"));

  // Arrays and objects are stored as compact JSON text with the keys sorted: b was given before a,
  // but a comes first. The text with a leading blank needs xml:space="preserve", or a reader may
  // drop the blank.
  std::string sst = s->part("xl/sharedStrings.xml");
  for (const char* text : {"<t>x</t>", "<t xml:space=\"preserve\"> =1</t>", "<t>42</t>",
                           "<t>[1,2]</t>", "<t>{\"a\":2,\"b\":1}</t>"}) {
    EXPECT_TRUE(contains(sst, text)) << text;
  }
  EXPECT_TRUE(
      contains(s->part("xl/worksheets/sheet2.xml"), "<c r=\"A1\"><f>SUM(A1:A3)</f><v>0</v></c>"));
}

// Just one leading "=" is removed, so "==1" becomes "=1" and a lone "=" becomes an empty formula.
// Newer functions get the prefix the file format asks for, and a prefix already present is not
// doubled. SORT and SEQUENCE turn their cell into an array formula with `cm`; braces alone do not,
// as C1 shows.
TEST(WriteWorkbook, Formulas) {
  auto s = save(
      test::one_sheet({{JsonValue("=CONCAT(\"a\",\"b\")"), JsonValue("="), JsonValue("={1,2,3}"),
                        JsonValue("=_xlfn.STDEV.S(A1:A3)"), JsonValue("=SORT(A1:A3)"),
                        JsonValue("=SEQUENCE(2)+{1;2}"), JsonValue("==1")}}));
  ASSERT_EQ(s->outcome.kind, SaveOutcome::Kind::Written) << s->outcome.text;
  std::string s1 = s->part("xl/worksheets/sheet1.xml");
  EXPECT_TRUE(contains(s1, "<c r=\"A1\"><f>_xlfn.CONCAT(\"a\",\"b\")</f>"));
  EXPECT_TRUE(contains(s1, "<c r=\"B1\"><f></f>"));
  EXPECT_TRUE(contains(s1, "<c r=\"C1\"><f>{1,2,3}</f>"));
  EXPECT_TRUE(contains(s1, "<c r=\"D1\"><f>_xlfn.STDEV.S(A1:A3)</f>"));
  EXPECT_TRUE(
      contains(s1, "<c r=\"E1\" cm=\"1\"><f t=\"array\" ref=\"E1\">_xlfn._xlws.SORT(A1:A3)</f>"));
  EXPECT_TRUE(
      contains(s1, "<c r=\"F1\" cm=\"1\"><f t=\"array\" ref=\"F1\">_xlfn.SEQUENCE(2)+{1;2}</f>"));
  EXPECT_TRUE(contains(s1, "<c r=\"G1\"><f>=1</f>"));
  // E1 and F1 carry `cm="1"`, which refers to the metadata part. It must therefore be in the
  // package and also be listed among the content types.
  EXPECT_TRUE(zip_member(s->path, "xl/metadata.xml"));
  EXPECT_TRUE(contains(s->part("[Content_Types].xml"), "/xl/metadata.xml"));
}

TEST(WriteWorkbook, TextsReadBackExactly) {
  // Escape-like text and NUL would otherwise be decoded or cut off by readers.
  auto s = save(test::one_sheet({{JsonValue("a_x0041_b"), JsonValue(std::string("n\0l", 3)),
                                  JsonValue("_x00"), JsonValue("<&>"),
                                  JsonValue("a\xef\xbf\xbe\xef\xbf\xbf"
                                            "b\xef\xbf\xbd")}}));
  ASSERT_EQ(s->outcome.kind, SaveOutcome::Kind::Written) << s->outcome.text;
  std::string sst = s->part("xl/sharedStrings.xml");
  // Readers decode _xHHHH_ as one character, so "a_x0041_b" left as it is would come back as
  // "aAb". Writing its first underscore as _x005F_ prevents that. "_x00" is no complete escape and
  // stays unchanged.
  EXPECT_TRUE(contains(sst, "<t>a_x005F_x0041_b</t>"));
  EXPECT_TRUE(contains(sst, "<t>n_x0000_l</t>"));
  EXPECT_TRUE(contains(sst, "<t>_x00</t>"));
  EXPECT_TRUE(contains(sst, "<t>&lt;&amp;&gt;</t>"));
  // XML does not allow U+FFFE and U+FFFF, so they are written as escapes. U+FFFD is allowed and is
  // kept as its three bytes.
  EXPECT_TRUE(contains(sst,
                       "<t>a_xFFFE__xFFFF_b"
                       "\xef\xbf\xbd</t>"));
}

// The cells that tend to come back different: escapes, NUL, characters
// XML cannot hold, line ends, blanks at the ends, long texts, doubles that
// need 17 digits, booleans, JSON texts.
std::vector<JsonValue> tricky_cells() {
  // The literal is split before "b" because a hex escape takes in all hex digits that follow, and
  // "b" is one. The text of 32,767 characters is the longest a cell accepts. The last number does
  // not fit a double, so a read-back has to accept its rounded form.
  return {JsonValue("a_x0041_b"),
          JsonValue(std::string("n\0l", 3)),
          JsonValue("\x01\x1f\t"),
          JsonValue("a\xef\xbf\xbe\xef\xbf\xbf"
                    "b"),
          JsonValue("cr\r\nlf\n"),
          JsonValue("  both ends  "),
          JsonValue(std::string(32767, 'L')),
          JsonValue(0.30000000000000004),
          JsonValue(1.7976931348623157e308),
          JsonValue(-0.0),
          JsonValue(true),
          JsonValue(JsonValue::Array{JsonValue("q\"")}),
          JsonValue(std::int64_t{-9007199254740993})};
}

// The special cells replace the fourth row and the last one, and also fill a second sheet, so they
// are met early, late and after a change of sheet.
TEST(WriteWorkbook, BothModesReadBackCellForCell) {
  // A small book keeps every cell until the save and shares its texts; a
  // large one is written row by row with texts in the cells: both must hold
  // exactly what was asked for.
  for (int rows : {10, 40000}) {
    std::vector<Row> grid(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      grid[static_cast<std::size_t>(r)] = {JsonValue("t" + std::to_string(r)), JsonValue(r),
                                           JsonValue(r * 0.5), JsonValue(r % 2 == 0)};
    }
    grid[3] = tricky_cells();
    grid.back() = tricky_cells();
    // Copies the rows, so `grid` can be changed later without touching the book that was saved.
    auto with_sheets = [](const std::vector<Row>& first) {
      Book book = test::one_sheet(first);
      book.sheets.push_back(Sheet{"Second", {tricky_cells()}, false});
      return book;
    };
    Book book = with_sheets(grid);
    auto s = save(book);
    ASSERT_EQ(s->outcome.kind, SaveOutcome::Kind::Written) << s->outcome.text;
    auto back = read_back_workbook(book, s->path);
    EXPECT_TRUE(back.ok()) << rows << ": " << back.error();
    // The shared string table tells the two modes apart: the book of 10 rows has one, the book of
    // 40,000 keeps its texts in the cells.
    EXPECT_EQ(zip_member(s->path, "xl/sharedStrings.xml").has_value(), rows == 10);
    // A changed cell is caught.
    grid[1][1] = JsonValue(2);
    // The file stays as it was and the expected book differs. `grid[1][1]` counts from zero and
    // the message from one, hence cell B2 of sheet 1.
    back = read_back_workbook(with_sheets(grid), s->path);
    EXPECT_EQ(back.error(), "the saved workbook does not read back as written (sheet 1, cell B2)");
    // The first change is undone so that the added cell is the sole difference; otherwise B2 would
    // still differ.
    grid[1][1] = JsonValue(1);
    grid[1].push_back(JsonValue("more"));
    back = read_back_workbook(with_sheets(grid), s->path);
    EXPECT_EQ(back.error(),
              "the saved workbook does not read back as written (sheet 1 is missing cells)");
  }
}

TEST(WriteWorkbook, ExactNumbersAcrossPieces) {
  // Every cell needs all 17 digits and the worksheet is streamed through the
  // rewrite in pieces of 1 MiB: cells cut at a piece's edge must come out
  // whole.
  std::vector<Row> grid;
  // The fixed seed gives the same numbers on each run, so a failure at a piece's edge can be
  // repeated.
  std::mt19937_64 rng(9);
  for (int r = 0; r < 30000; ++r) {
    Row row;
    // The shift leaves 53 random bits, as many as a double holds, so scaling by 2^-53 is exact and
    // gives a value from 0 up to but not including 1. At about 17 digits each, the 120,000 cells
    // make some 2 MB before any markup, more than one piece.
    for (int c = 0; c < 4; ++c) row.emplace_back(static_cast<double>(rng() >> 11) * 0x1p-53);
    grid.push_back(std::move(row));
  }
  Book book = test::one_sheet(std::move(grid));
  auto s = save(book);
  ASSERT_EQ(s->outcome.kind, SaveOutcome::Kind::Written) << s->outcome.text;
  auto back = read_back_workbook(book, s->path);
  EXPECT_TRUE(back.ok()) << back.error();
}

TEST(WriteWorkbook, ReadBackCatchesDamage) {
  auto s = save(test::one_sheet({{JsonValue("x"), JsonValue(1)}}));
  ASSERT_EQ(s->outcome.kind, SaveOutcome::Kind::Written);
  std::string bytes = test::read_file(s->path);
  // A byte of a member's data changed: its CRC no longer matches.
  std::size_t at = bytes.find("PK\x03\x04") + 60;
  // A ZIP member starts with a 30-byte header and then its name, so offset 60 is past both if name
  // and extra field take up to 30 bytes. XOR with a nonzero value is sure to change the byte.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  write_file(s->path, bytes);
  // The expected book equals the saved one, so an error here comes from the damage and not from a
  // difference in cells.
  auto back = read_back_workbook(test::one_sheet({{JsonValue("x"), JsonValue(1)}}), s->path);
  ASSERT_FALSE(back.ok());
  EXPECT_TRUE(back.error().starts_with("the saved workbook is damaged: ")) << back.error();
  // An empty file is no archive at all, which is reported in other words than a damaged member.
  write_file(s->path, "");
  back = read_back_workbook(Book{}, s->path);
  EXPECT_TRUE(back.error().starts_with("the saved workbook cannot be read back: ")) << back.error();
}

TEST(WriteWorkbook, NoSheetsGivesSheet1) {
  auto s = save(Book{});
  ASSERT_EQ(s->outcome.kind, SaveOutcome::Kind::Written) << s->outcome.text;
  EXPECT_TRUE(contains(s->part("xl/workbook.xml"), "<sheet name=\"Sheet1\" sheetId=\"1\""));
  EXPECT_TRUE(zip_member(s->path, "xl/worksheets/sheet1.xml"));
  EXPECT_FALSE(zip_member(s->path, "xl/worksheets/sheet2.xml"));
}

// Sheets keep the order of the list, which matters to the tests on which failure is reported
// first.
Book sheets(std::vector<std::pair<std::string, std::vector<Row>>> list) {
  Book b;
  for (auto& [name, rows] : list) b.sheets.push_back(Sheet{name, rows, false});
  return b;
}

TEST(WriteWorkbook, EarlyFailuresCreateNothing) {
  const std::string kLimits = "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).";
  const std::string kLong = "String exceeds Excel's limit of 32,767 characters.";
  // Index 16384 is one column past XFD, the last one allowed. The cells before it are null, so the
  // value in the last one is what breaks the limit; `tall` does the same for rows.
  Row wide(16385);
  wide.back() = JsonValue(1);
  std::vector<Row> tall(1048577);
  tall.back() = {JsonValue("x")};
  std::string e_acute;
  // Each é takes two bytes in UTF-8, so this text has 32,768 characters in 65,536 bytes.
  for (int i = 0; i < 32768; ++i) e_acute += "\xc3\xa9";
  JsonValue long_array(JsonValue::Array(16384, JsonValue(1)));  // "[1,1,...]": 32769 chars

  // Names are checked after cleaning: "Plan'?" loses its "?" and then ends with an apostrophe.
  // Sheets are checked in order, so the long text in B is reported before the name 'C. Duplicate
  // names are left to the save, so the bad name C' wins over Data and DATA.
  struct Case {
    const char* what;
    Book book;
    std::string message;
  } cases[] = {
      {"leading apostrophe", sheets({{"'Plan", {}}}),
       "Worksheet name ''Plan' cannot start or end with an apostrophe."},
      {"apostrophe after cleaning", sheets({{"Plan'?", {}}}),
       "Worksheet name 'Plan'' cannot start or end with an apostrophe."},
      {"column 16384", sheets({{"A", {wide}}}), kLimits},
      {"row 1048576", sheets({{"A", tall}}), kLimits},
      {"text of 32768 characters", sheets({{"A", {{JsonValue(std::string(32768, 'x'))}}}}), kLong},
      {"multi-byte text of 32768 characters", sheets({{"A", {{JsonValue(e_acute)}}}}), kLong},
      {"array cell text", sheets({{"A", {{long_array}}}}), kLong},
      {"first failure in order",
       sheets({{"A", {{JsonValue(1)}}}, {"B", {{JsonValue(std::string(40000, 'x'))}}}, {"'C", {}}}),
       kLong},
      {"early failure wins over a duplicate name", sheets({{"Data", {}}, {"DATA", {}}, {"C'", {}}}),
       "Worksheet name 'C'' cannot start or end with an apostrophe."},
  };
  for (auto& c : cases) {
    auto s = save(c.book);
    EXPECT_EQ(s->outcome.kind, SaveOutcome::Kind::EarlyFailure) << c.what;
    EXPECT_EQ(s->outcome.text, c.message) << c.what;
    // Early checks run before the file is created, unlike the duplicate names below, which leave a
    // file behind.
    EXPECT_FALSE(exists(s->path)) << c.what;
  }
}

TEST(WriteWorkbook, LimitsThemselvesAreFine) {
  // Index 16384 is past the limit, but a null there writes nothing and is accepted. The value at
  // index 16383 goes into XFD1, the last column.
  Row wide(16385);  // the last cell is null
  wide[16383] = JsonValue(1);
  std::string e_acute;
  // 32,767 characters in 65,534 bytes: the limit counts characters, not bytes. The formula of
  // 40,000 digits in the same row shows that the text limit does not apply to formulas.
  for (int i = 0; i < 32767; ++i) e_acute += "\xc3\xa9";
  auto s = save(sheets({{"A",
                         {wide,
                          {JsonValue(std::string(32767, 'x')), JsonValue(e_acute),
                           JsonValue("=" + std::string(40000, '1'))}}}}));
  EXPECT_EQ(s->outcome.kind, SaveOutcome::Kind::Written) << s->outcome.text;
  EXPECT_TRUE(contains(s->part("xl/worksheets/sheet1.xml"), "<c r=\"XFD1\"><v>1</v></c>"));
}

// Names are compared after cleaning and in lower case, also beyond ASCII: "Ärger" and "äRGER"
// clash although another sheet lies between them. Empty names become "Sheet", so two of them clash
// as well. The message quotes the lower-case form.
TEST(WriteWorkbook, DuplicateNamesFailAtSave) {
  struct Case {
    Book book;
    std::string lowered;
  } cases[] = {
      {sheets({{"Data", {{JsonValue(1)}}}, {"data", {}}}), "data"},
      {sheets({{"", {}}, {"", {}}}), "sheet"},
      {sheets({{"A/B", {}}, {"AB", {}}}), "ab"},
      {sheets({{"\xc3\x84rger", {}}, {"x", {}}, {"\xc3\xa4RGER", {}}}), "\xc3\xa4rger"},
  };
  for (auto& c : cases) {
    auto s = save(c.book);
    EXPECT_EQ(s->outcome.kind, SaveOutcome::Kind::SaveFailure);
    EXPECT_EQ(s->outcome.text,
              "Worksheet name '" + c.lowered + "' has already been used in this workbook.");
    EXPECT_TRUE(exists(s->path));  // created before the failure; the save removes it
  }
}

TEST(WriteWorkbook, DirectRouteWritesTheSamePackage) {
  TempDir dir;
  const std::string path = dir.file("d.xlsx.tavok-tmp");
  write_file(path, std::string(100000, 'x'));  // a leftover is truncated
  // SEQUENCE brings in the metadata part, so this route is tested with the optional member too.
  SaveOutcome o = write_workbook(test::one_sheet({{JsonValue("x"), JsonValue("=SEQUENCE(2)")}}),
                                 path, PackageRoute::Direct);
  ASSERT_EQ(o.kind, SaveOutcome::Kind::Written) << o.text;
  EXPECT_TRUE(test::zip_complete(path));
  EXPECT_TRUE(zip_member(path, "xl/metadata.xml"));
  // The parent directory does not exist, so opening the file fails with error 2, ENOENT.
  o = write_workbook(test::one_sheet({{JsonValue(1)}}), dir.file("missing/d.xlsx.tavok-tmp"),
                     PackageRoute::Direct);
  EXPECT_EQ(o.kind, SaveOutcome::Kind::SaveFailure);
  EXPECT_EQ(o.text, "No such file or directory (os error 2)");
}

TEST(WriteWorkbook, FileThatCannotBeCreated) {
  TempDir dir;
  // The second book also has clashing names, yet the missing directory is what gets reported: the
  // file is created before names are compared.
  for (const Book& b : {test::one_sheet({{JsonValue(1)}}), sheets({{"a", {}}, {"A", {}}})}) {
    SaveOutcome o = write_workbook(b, dir.file("missing/book.xlsx.tavok-tmp"));
    EXPECT_EQ(o.kind, SaveOutcome::Kind::SaveFailure);
    EXPECT_EQ(o.text, "No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace tavok
