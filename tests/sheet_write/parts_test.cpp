// The small pure pieces of saving: worksheet names, cell texts, formula
// texts, and target kinds.
#include <gtest/gtest.h>

#include "base/path.h"
#include "sheet_write/cell_text.h"
#include "sheet_write/formula_text.h"
#include "sheet_write/workbook_writer.h"
#include "sheet_write/write_request.h"
#include "sheet_write/xlsxwriter_api.h"

namespace tavok {
namespace {

TEST(CleanSheetName, RemovesForbiddenCharactersAndCuts) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Q1/Q2 [final]?", "Q1Q2 final"},
      {"Plan", "Plan"},
      {"", "Sheet"},
      {"[]:*?/\\", "Sheet"},
      {std::string(40, 'a'), std::string(31, 'a')},
      // 31 characters, counted as characters: each é is two bytes.
      {std::string(20, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                              "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       std::string(20, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
                              "\xa9\xc3\xa9\xc3\xa9"},
      // Removed characters do not count towards the 31.
      {"/" + std::string(31, 'b') + "c", std::string(31, 'b')},
      {" 'it's' ", " 'it's' "},
      {"A/B", "AB"},
      // Characters the workbook part cannot hold in a name.
      {"a\x01\tb\n\xef\xbf\xbe"
       "c\xef\xbf\xbd",
       "abc\xef\xbf\xbd"},
      {std::string("\0\x1f", 2), "Sheet"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_sheet_name(c.in), c.out) << c.in;
}

TEST(CellText, EveryKind) {
  struct Case {
    JsonValue in;
    std::string out;
  } cases[] = {
      {JsonValue(nullptr), ""},
      {JsonValue("text"), "text"},
      {JsonValue(""), ""},
      {JsonValue(true), "true"},
      {JsonValue(false), "false"},
      {JsonValue(3), "3"},
      {JsonValue(3.0), "3.0"},
      {JsonValue(2.5), "2.5"},
      {JsonValue(1e16), "1e+16"},
      {JsonValue(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {JsonValue(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
      {JsonValue(JsonValue::Array{JsonValue(1), JsonValue(2)}), "[1,2]"},
      {JsonValue(JsonValue::Object{{"b", JsonValue(1)}, {"a", JsonValue(2)}}), "{\"a\":2,\"b\":1}"},
      {JsonValue(JsonValue::Array{JsonValue("a\"\n")}), "[\"a\\\"\\n\"]"},
  };
  for (const auto& c : cases) {
    CellRows one{{c.in}};
    EXPECT_EQ(cell_text(*one[0].begin()), c.out) << c.out;
  }
}

TEST(StoreFormula, PrefixesAndDynamicArrays) {
  struct Case {
    std::string in, text;
    bool dynamic;
  } cases[] = {
      {"=SUM(A1:A3)", "SUM(A1:A3)", false},
      {"=", "", false},
      {"==1", "=1", false},
      {"={1,2,3}", "{1,2,3}", false},
      {"=SUM({1,2})}", "SUM({1,2})}", false},
      {"=CONCAT(A1,B1)", "_xlfn.CONCAT(A1,B1)", false},
      {"=STDEV.S(A1:A9)+STDEV(A1:A9)", "_xlfn.STDEV.S(A1:A9)+STDEV(A1:A9)", false},
      {"=IFS(A1>1,XOR(B1,C1))", "_xlfn.IFS(A1>1,_xlfn.XOR(B1,C1))", false},
      {"=SORT(A1:A3)", "_xlfn._xlws.SORT(A1:A3)", true},
      {"=FILTER(A1:B9,B1:B9>2)", "_xlfn._xlws.FILTER(A1:B9,B1:B9>2)", true},
      {"=_xlfn.UNIQUE(A1:A5)", "_xlfn.UNIQUE(A1:A5)", true},
      {"=_xlfn._xlws.SORT(A1:A3)+CONCAT(1)", "_xlfn._xlws.SORT(A1:A3)+CONCAT(1)", true},
      {"=SEQUENCE(3)", "_xlfn.SEQUENCE(3)", true},
      {"=XLOOKUP(1,A1:A3,B1:B3)", "_xlfn.XLOOKUP(1,A1:A3,B1:B3)", true},
      {"=SEQUENCE(2)+{1;2}", "_xlfn.SEQUENCE(2)+{1;2}", true},
      // Inside strings and quoted sheet names nothing changes.
      {"=\"CONCAT(\"&CONCAT(\"x\")", "\"CONCAT(\"&_xlfn.CONCAT(\"x\")", false},
      {"=\"say \"\"IFS(\"\"\"&A1", "\"say \"\"IFS(\"\"\"&A1", false},
      {"='CONCAT(x'!A1", "'CONCAT(x'!A1", false},
      // Only upper-case names followed directly by "(" are function calls.
      {"=concat(A1)", "concat(A1)", false},
      {"=CONCAT (A1)", "CONCAT (A1)", false},
      {"=MYCONCAT(A1)+my_CONCAT(1)", "MYCONCAT(A1)+my_CONCAT(1)", false},
      {"=SEQUENCE", "SEQUENCE", false},
      // Characters XML cannot hold are dropped, even inside strings.
      {"=\"a\x01\x02"
       "b\"&\x1f"
       "1\n+\t2\xef\xbf\xbf",
       "\"ab\"&1\n+\t2", false},
  };
  for (const auto& c : cases) {
    StoredFormula f = store_formula(c.in);
    EXPECT_EQ(f.text, c.text) << c.in;
    EXPECT_EQ(f.dynamic, c.dynamic) << c.in;
  }
  EXPECT_TRUE(is_future_function("Z.TEST"));
  EXPECT_FALSE(is_future_function("SUM"));
}

TEST(ResolveTarget, KindsAndPaths) {
  struct Case {
    std::string path;
    bool ok;
    TargetKind kind;
    std::string target;
  } cases[] = {
      {"out.xlsx", true, TargetKind::Workbook, "out.xlsx"},
      {"Report.XLSX", true, TargetKind::Workbook, "Report.XLSX"},
      {"m.xlsm", true, TargetKind::Workbook, "m.xlsm"},
      {"/data/Q1.XLS", true, TargetKind::Workbook, "/data/Q1.xlsx"},
      {"plan.final.ods", true, TargetKind::Workbook, "plan.final.xlsx"},
      {"data.Csv", true, TargetKind::CommaText, "data.Csv"},
      {"t.tsv", true, TargetKind::TabText, "t.tsv"},
      {"notes.txt", false, {}, ""},
      {"book.xlsb", false, {}, ""},
      {"noext", false, {}, ""},
      {"dot.", false, {}, ""},
      {"a.xlsx ", false, {}, ""},
      {"archive.csv.gz", false, {}, ""},
      {".xlsx", false, {}, ""},
  };
  for (const auto& c : cases) {
    auto t = resolve_target(c.path, source_extension(c.path));
    ASSERT_EQ(t.ok(), c.ok) << c.path;
    if (!c.ok) {
      EXPECT_EQ(t.error(), "Tavok can't save this kind of spreadsheet.");
      continue;
    }
    EXPECT_EQ(t->kind, c.kind) << c.path;
    EXPECT_EQ(t->path, c.target) << c.path;
  }
}

TEST(XlsxWriterApi, LoadsOrSaysWhy) {
  auto api = xlsxwriter_api();
  ASSERT_TRUE(api.ok()) << api.error();
  EXPECT_NE((*api)->workbook_close, nullptr);

  auto missing = load_xlsxwriter("libtavok-no-such-writer.so.9");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "the spreadsheet writer library could not be loaded: libtavok-no-such-writer.so.9: "
            "cannot open shared object file: No such file or directory");
  // A library without the writer's functions.
  auto wrong = load_xlsxwriter("libz.so.1");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(),
            "the spreadsheet writer library libz.so.1 has no function workbook_new_opt");
}

}  // namespace
}  // namespace tavok
