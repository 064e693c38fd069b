// Hostile binary workbooks (.xlsb) of about 1 MiB: records that declare the
// whole sheet, records whose lengths claim more than the part holds, and
// sheet parts that inflate a thousand times.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "limits/bounded_run.h"
#include "limits/package_builder.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

constexpr std::size_t kMiB = 1 << 20;

std::string varint(std::uint32_t n) {
  std::string out;
  do {
    unsigned char b = n & 0x7F;
    n >>= 7;
    out.push_back(static_cast<char>(n ? (b | 0x80) : b));
  } while (n);
  return out;
}
std::string u32(std::uint32_t v) {
  std::string s;
  le(s, v, 4);
  return s;
}
std::string rec(std::uint32_t type, const std::string& data = "") {
  return varint(type) + varint(static_cast<std::uint32_t>(data.size())) + data;
}
std::string wide(const std::string& ascii) {
  std::string s = u32(static_cast<std::uint32_t>(ascii.size()));
  for (char c : ascii) {
    s.push_back(c);
    s.push_back('\0');
  }
  return s;
}
std::string row_header(std::uint32_t r) {
  std::string d = u32(r) + u32(0);
  le(d, 300, 2);
  d += std::string(4, '\0') + u32(0);
  return rec(0, d);
}
std::string real_cell(std::uint32_t col, double v) {
  std::string d = u32(col) + u32(0) + std::string(8, '\0');
  std::memcpy(d.data() + 8, &v, 8);
  return rec(5, d);
}
std::string sheet_head(std::uint32_t last_row, std::uint32_t last_col) {
  return rec(129) + rec(148, u32(0) + u32(last_row) + u32(0) + u32(last_col)) + rec(145);
}
std::string sheet_tail() {
  return rec(146) + rec(130);
}

std::string rels(const std::string& items) {
  return "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         items + "</Relationships>";
}
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + "/" + type + "\" Target=\"" + target +
         "\"/>";
}

std::string xlsb(ZipMember sheet) {
  std::string wb = rec(131) + rec(153, u32(0) + u32(0) + wide("")) + rec(143) +
                   rec(156, u32(0) + u32(1) + wide("rId1") + wide("S")) + rec(144) + rec(132);
  return zip_archive(
      {deflated("_rels/.rels", rels(rel("rId1", "officeDocument", "xl/workbook.bin"))),
       deflated("xl/workbook.bin", wb),
       deflated("xl/_rels/workbook.bin.rels",
                rels(rel("rId1", "worksheet", "worksheets/sheet1.bin"))),
       std::move(sheet)});
}

BoundedRun read_xlsb(const std::string& bytes, const Bounds& bounds, const std::string& what) {
  TempDir dir;
  write_file(dir.file("x.xlsb"), bytes);
  BoundedRun run = run_bounded({"sheet-read", dir.file("x.xlsb")}, "", bounds);
  expect_bounded(run, bounds, what);
  return run;
}

const std::string kSheet = "xl/worksheets/sheet1.bin";

TEST(XlsbLimits, DeclaredAndClaimedSizes) {
  struct Case {
    const char* what;
    std::string sheet;
    std::string expected_end;  // of the document; empty: any one message
  };
  const Case cases[] = {
      {"xlsb: cells at A1 and XFD1048576 under a whole-sheet dimension",
       sheet_head(1048575, 16383) + row_header(0) + real_cell(0, 1) + row_header(1048575) +
           real_cell(16383, 2) + sheet_tail(),
       "\"rows\":[[1.0]],\"truncated\":true}]}"},
      {"xlsb: a record claiming 256 MiB",
       sheet_head(0, 0) + row_header(0) + varint(5) + varint(256u << 20) + std::string(64, '\0'),
       ""},
      {"xlsb: 1 MiB of row headers without cells",
       [] {
         std::string s = sheet_head(1048575, 16383);
         for (std::uint32_t r = 0; s.size() < kMiB; ++r) s += row_header(r);
         return s + sheet_tail();
       }(),
       "\"rows\":[],\"truncated\":false}]}"},
      {"xlsb: 1 MiB of unknown records",
       sheet_head(0, 0) +
           [] {
             std::string s;
             while (s.size() < kMiB) s += rec(0x3FFF, std::string(100, 'x'));
             return s;
           }() +
           sheet_tail(),
       "\"rows\":[],\"truncated\":false}]}"},
  };
  for (const Case& c : cases) {
    BoundedRun run = read_xlsb(xlsb(deflated(kSheet, c.sheet)), {}, c.what);
    if (c.expected_end.empty()) continue;
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    ASSERT_GE(run.out.size(), c.expected_end.size()) << c.what;
    EXPECT_EQ(run.out.substr(run.out.size() - c.expected_end.size()), c.expected_end) << c.what;
  }
}

// A gibibyte is within the job's inflation budget: the sheet is read to its
// end, in the time that a gibibyte of cells takes, with memory flat.
TEST(XlsbLimits, SheetInflatingToAGibibyte) {
  std::string one_row = row_header(0) + real_cell(0, 1);
  std::string unit;
  while (unit.size() < kMiB) unit += real_cell(0, 1);
  BoundedRun run =
      read_xlsb(xlsb(repeated(kSheet, sheet_head(0, 0) + one_row, unit, kBombMiB, sheet_tail())),
                {12.0, 256}, "xlsb: one cell repeated to 1 GiB");
  EXPECT_EQ(
      run.out,
      "{\"readOnly\":true,\"sheets\":[{\"name\":\"S\",\"rows\":[[1.0]],\"truncated\":false}]}")
      << run.err;
}

}  // namespace
}  // namespace tavok::test
