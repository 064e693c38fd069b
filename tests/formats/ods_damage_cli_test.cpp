// sheet-read on damaged OpenDocument spreadsheets (tests/fixtures/
// make_ods_damage.py), under the .ods extension and under one that makes
// the tool try each reader in turn: the exact document, message and
// status, wherever in content.xml the damage lies and however the member
// is read.
#include <gtest/gtest.h>

#include <string>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

std::string sheet(const std::string& name, const std::string& rows) {
  return "{\"name\":\"" + name + "\",\"rows\":" + rows + ",\"truncated\":false}";
}

std::string numbered_sheets(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += ',';
    s += sheet("T" + std::to_string(i), "[[" + std::to_string(i) + ".0]]");
  }
  return s;
}

TEST(OdsDamage, SheetReadOutputs) {
  TempDir dir;
  const std::string not_detected = "Couldn't read the workbook: Cannot detect file format";
  struct Case {
    std::string fixture;
    std::string sheets;   // the "sheets" array's content, when the document is written
    std::string message;  // under .ods, when it is not
    bool detected_in_turn = true;
  };
  const std::string one = sheet("First", "[[1.0]]"), two = sheet("Middle", "[[2.0]]");
  const Case cases[] = {
      {"damage_first", "", ""},
      {"damage_middle", one, ""},
      {"damage_last", one + "," + two, ""},
      {"xml_error", sheet("Good", "[[1.0]]"), ""},
      {"damage_between", "",
       "Couldn't read the workbook: Ods error: content.xml: mismatched end tag </office:bogus> "
       "(expected </office:spreadsheet>) at byte 464",
       false},
      {"cut_content", "",
       "Couldn't read the workbook: Ods error: content.xml: mismatched end tag "
       "</office:spreadsheet> (expected </table:table-row>) at byte 493",
       false},
      {"damage_crc", "",
       "Couldn't read the workbook: Ods error: content.xml: ZIP member content.xml fails its CRC "
       "check",
       false},
      // The CRC is checked at the end of the member, which the listing of the
      // tables does not reach.
      {"damage_crc_tail", one + "," + two + "," + sheet("Last", "[[3.0]]"), ""},
      {"damage_cut_stream", "",
       "Couldn't read the workbook: Ods error: content.xml: ZIP member content.xml inflates past "
       "its declared size of 777818 bytes",
       false},
      {"damage_garbled_stream", "",
       "Couldn't read the workbook: Ods error: content.xml: ZIP member content.xml inflates past "
       "its declared size of 777818 bytes",
       false},
      {"damage_many_tables", numbered_sheets(3000), ""},
      {"damage_many_tables_late", numbered_sheets(2500), ""},
      {"odd_markup",
       sheet("Outer", "[[\"outer\"]]") + "," + sheet("Spaced", "[[\"</table:table>\"]]") + "," +
           sheet("Last", "[]"),
       ""},
      // The listing takes the second table's end tag for the first's; the
      // names it finds are given the cells of the tables in the document.
      {"damage_spaced_end", sheet("Spaced", "[[1.0]]") + "," + sheet("Third", "[[2.0]]"), ""},
      {"damage_comment_end", sheet("Commented", "[[1.0]]") + "," + sheet("Next", "[[2.0]]"), ""},
      // Outside the tables the listing reads the markup as the XML reader
      // does: each name goes with its own table's cells.
      {"damage_open_comment", sheet("First", "[[1.0]]") + "," + sheet("Last", "[[3.0]]"), ""},
      {"damage_bare_name", one + "," + two + "," + sheet("Last", "[[3.0]]"), ""},
  };
  for (const auto& c : cases) {
    const std::string data = read_file(fixture("ods/" + c.fixture + ".ods"));
    for (const char* ext : {".ods", ".bin"}) {
      const bool by_extension = std::string(ext) == ".ods";
      const std::string path = dir.file(c.fixture + ext);
      write_file(path, data);
      ToolRun run = run_tool({"sheet-read", path});
      const std::string where = c.fixture + ext;
      std::string message = by_extension || c.detected_in_turn ? c.message : not_detected;
      if (!message.empty()) {
        EXPECT_EQ(run.status, 1) << where;
        EXPECT_EQ(run.out, "") << where;
        EXPECT_EQ(run.err, message + "\n") << where;
        continue;
      }
      std::string doc = "{";
      if (by_extension) doc += "\"saveAs\":\"" + dir.file(c.fixture + ".xlsx") + "\",";
      doc += "\"sheets\":[" + c.sheets + "]}";
      EXPECT_EQ(run.status, 0) << where << ": " << run.err;
      EXPECT_EQ(run.err, "") << where;
      EXPECT_EQ(run.out, doc) << where;
    }
  }
}

}  // namespace
}  // namespace tavok::test
