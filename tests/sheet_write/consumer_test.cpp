// Written workbooks opened by real consumers: LibreOffice recalculates the
// formulas and exports every sheet as CSV; openpyxl reads names, values and
// formula texts. A package that either would refuse or misread fails here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "sheet_write_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

using test::read_file;
using test::run_tool;
using test::TempDir;
using test::write_file;

// Formulas of functions that LibreOffice 7.4 computes, prefixed and not,
// a cross-sheet reference, texts that look like escapes, booleans.
const std::string kMixed = R"json({"sheets":[
 {"name":"Nums","rows":[[1,2,3,"=SUM(A1:C1)","=CONCAT(\"a\",\"b\")","=IFS(TRUE,\"y\")","={1,2,3}"],
   ["a_x0041_b","\u00e9 \u00fc",true,2.5,"=A2&\"!\"","=STDEV.S(A1:C1)",{"k":[1,2]}],
   [],[null,"=\"CONCAT(\"&\"x\"","=IF(C2,\"t\",\"f\")"]]},
 {"name":"It's two","rows":[["x","=Nums!A1*10","=SUMPRODUCT({1,2},{3,4})"]]}]})json";

const std::string kDynamic = R"json({"sheets":[{"name":"D","rows":[[3,1,2],
 ["=SORT(A1:C1,1,1,TRUE)","=_xlfn.UNIQUE(A1:C1)","=SEQUENCE(2)+{1;2}"]]}]})json";

TEST(Consumers, LibreOfficeComputesTheFormulas) {
  if (access("/usr/bin/soffice", X_OK) != 0) GTEST_SKIP() << "LibreOffice is not installed";
  TempDir dir;
  ASSERT_EQ(run_tool({"sheet-write", dir.file("mixed.xlsx")}, kMixed).status, 0);
  ASSERT_EQ(run_tool({"sheet-write", dir.file("macro.xlsm")},
                     R"json({"sheets":[{"name":"M","rows":[[2,"=A1^10"]]}]})json")
                .status,
            0);
  ASSERT_EQ(run_tool({"sheet-write", dir.file("empty.xlsx")}, R"({"sheets":[]})").status, 0);

  // A private profile that recalculates every formula on load, as the
  // workbook's own calculation flag asks.
  std::filesystem::create_directories(dir.file("profile/user"));
  write_file(dir.file("profile/user/registrymodifications.xcu"),
             R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
  // One start of LibreOffice for all files; every sheet to its own CSV file.
  std::string cmd = "cd " + dir.path() + " && /usr/bin/soffice -env:UserInstallation=file://" +
                    dir.path() +
                    "/profile --headless --convert-to "
                    "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,"
                    "-1' --outdir out mixed.xlsx macro.xlsm empty.xlsx >/dev/null 2>&1";
  ASSERT_EQ(test::run_shell(cmd).status, 0);
  EXPECT_EQ(read_file(dir.file("out/mixed-Nums.csv")),
            "1,2,3,6,ab,y,1\n"
            "a_x0041_b,\xc3\xa9 \xc3\xbc,TRUE,2.5,a_x0041_b!,1,\"{\"\"k\"\":[1,2]}\"\n"
            ",,,,,,\n"
            ",CONCAT(x,t,,,,\n");
  EXPECT_EQ(read_file(dir.file("out/mixed-It's two.csv")), "x,10,11\n");
  EXPECT_EQ(read_file(dir.file("out/macro-M.csv")), "2,1024\n");
  EXPECT_EQ(read_file(dir.file("out/empty-Sheet1.csv")), "\n");  // LibreOffice ends it so
}

TEST(Consumers, OpenpyxlReadsNamesValuesAndFormulas) {
  if (test::run_shell("/usr/bin/python3 -c 'import openpyxl'").status != 0) {
    GTEST_SKIP() << "python3-openpyxl is not installed";
  }
  TempDir dir;
  ASSERT_EQ(run_tool({"sheet-write", dir.file("mixed.xlsx")}, kMixed).status, 0);
  ASSERT_EQ(run_tool({"sheet-write", dir.file("dyn.xlsx")}, kDynamic).status, 0);
  // Characters XML cannot hold, in a sheet name and in a formula.
  ASSERT_EQ(run_tool({"sheet-write", dir.file("ctl.xlsx")},
                     R"json({"sheets":[{"name":"a\u0001b","rows":[["=\"x\u0002\"&1"]]}]})json")
                .status,
            0);
  std::string script = dir.file("dump.py");
  write_file(script, R"(import sys, openpyxl
for path in sys.argv[1:]:
    wb = openpyxl.load_workbook(path)
    print(wb.sheetnames)
    for ws in wb:
        for row in ws.iter_rows():
            print([getattr(c.value, "text", c.value) for c in row])
)");
  std::string out =
      test::run_shell("/usr/bin/python3 " + script + " " + dir.file("mixed.xlsx") + " " +
                      dir.file("dyn.xlsx") + " " + dir.file("ctl.xlsx") + " 2>&1")
          .out;
  EXPECT_EQ(out,
            "['Nums', \"It's two\"]\n"
            "[1, 2, 3, '=SUM(A1:C1)', '=_xlfn.CONCAT(\"a\",\"b\")', '=_xlfn.IFS(TRUE,\"y\")', "
            "'={1,2,3}']\n"
            "['a_x0041_b', '\xc3\xa9 \xc3\xbc', True, 2.5, '=A2&\"!\"', '=_xlfn.STDEV.S(A1:C1)', "
            "'{\"k\":[1,2]}']\n"
            "[None, None, None, None, None, None, None]\n"
            "[None, '=\"CONCAT(\"&\"x\"', '=IF(C2,\"t\",\"f\")', None, None, None, None]\n"
            "['x', '=Nums!A1*10', '=SUMPRODUCT({1,2},{3,4})']\n"
            "['D']\n"
            "[3, 1, 2]\n"
            "['=_xlfn._xlws.SORT(A1:C1,1,1,TRUE)', '=_xlfn.UNIQUE(A1:C1)', "
            "'=_xlfn.SEQUENCE(2)+{1;2}']\n"
            "['ab']\n"
            "['=\"x\"&1']\n");
}

}  // namespace
}  // namespace tavok
