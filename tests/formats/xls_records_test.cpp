// The BIFF record layer of the legacy workbook reader, on record streams
// built by hand: what each cell record gives, shared strings across
// CONTINUE records, formats and dates, sheet kinds, Excel 5 code pages and
// damaged streams.
#include <gtest/gtest.h>

#include "formats/workbook.h"
#include "support/cells.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "xls_builder.h"

namespace tavok::test {
namespace {

using Cells = std::map<std::pair<std::uint32_t, std::uint32_t>, std::string>;

struct SheetRead {
  std::string error;
  Cells cells;
};

struct BookRead {
  std::string error;
  std::vector<std::string> names;
  std::vector<SheetRead> sheets;
};

BookRead read_book(const std::string& stream, const std::string& stream_name = "Workbook") {
  TempDir dir;
  std::string path = dir.file("t.xls");
  write_file(path, xls_file(stream, stream_name));
  BookRead out;
  auto wb = open_workbook(path, WorkbookFormat::LegacyBinary);
  if (!wb) {
    out.error = wb.error();
    return out;
  }
  out.names = (*wb)->sheet_names();
  for (std::size_t i = 0; i < out.names.size(); ++i) {
    CellCollector sink;
    auto r = (*wb)->read_sheet(i, sink);
    out.sheets.push_back({r ? "" : r.error(), sink.at});
  }
  return out;
}

// The cells of a one-sheet workbook whose sheet holds `body`.
Cells sheet_cells(const std::string& globals, const std::string& body) {
  BookRead b = read_book(workbook_stream(globals, {{"S", body}}));
  EXPECT_EQ(b.error, "");
  if (b.sheets.empty()) return {};
  EXPECT_EQ(b.sheets[0].error, "");
  return b.sheets[0].cells;
}

Cells one_row(std::initializer_list<const char*> values) {
  Cells c;
  std::uint32_t col = 0;
  for (const char* v : values) {
    if (v) c[{0, col}] = v;
    ++col;
  }
  return c;
}

std::string sst_rec(std::uint32_t count, const std::string& strings) {
  return rec(0x00FC, le32s(count) + le32s(count) + strings);
}

TEST(XlsRecords, NumbersAndRkForms) {
  struct Case {
    const char* what;
    std::string record;
    const char* want;
  };
  const Case cases[] = {
      {"NUMBER", number_rec(0, 0, 7.0), "n:7"},
      {"NUMBER fraction", number_rec(0, 0, -2.5), "n:-2.5"},
      {"RK integer", rk_rec(0, 0, (5u << 2) | 2), "i:5"},
      {"RK negative integer", rk_rec(0, 0, static_cast<std::uint32_t>(-7 * 4) | 2), "i:-7"},
      {"RK integer x100", rk_rec(0, 0, (1234u << 2) | 3), "n:12.34"},
      {"RK float (1.5)", rk_rec(0, 0, 0x3FF80000u), "n:1.5"},
      {"RK float x100 (1.5 / 100)", rk_rec(0, 0, 0x3FF80001u), "n:0.015"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sheet_cells("", c.record), one_row({c.want}));
  }
  // MULRK: one record, several columns from the first one on.
  std::string mulrk = cell_head(3, 2).substr(0, 4) + le16s(15) + le32s((1u << 2) | 2) + le16s(15) +
                      le32s(0x3FF80000u) + le16s(15) + le32s((9u << 2) | 2) + le16s(4);
  Cells want = {{{3, 2}, "i:1"}, {{3, 3}, "n:1.5"}, {{3, 4}, "i:9"}};
  EXPECT_EQ(sheet_cells("", rec(0x00BD, mulrk)), want);
}

TEST(XlsRecords, BooleansAndEveryErrorCode) {
  struct Case {
    std::uint8_t code;
    const char* want;
  };
  const Case cases[] = {{0x00, "e:#Null"}, {0x07, "e:#Div0"},       {0x0F, "e:#Value"},
                        {0x17, "e:#Ref"},  {0x1D, "e:#Name"},       {0x24, "e:#Num"},
                        {0x2A, "e:#NA"},   {0x2B, "e:#GettingData"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(sheet_cells("", boolerr_rec(0, 0, c.code, true)), one_row({c.want}));
    EXPECT_EQ(sheet_cells("", formula_special(0, 0, 2, c.code)), one_row({c.want}));
  }
  EXPECT_EQ(sheet_cells("", boolerr_rec(0, 0, 1, false) + boolerr_rec(0, 1, 0, false)),
            one_row({"b:true", "b:false"}));
  // An error code that no spreadsheet defines leaves the cell out.
  EXPECT_EQ(sheet_cells("", boolerr_rec(0, 0, 0x63, true)), Cells{});
}

TEST(XlsRecords, FormulaCachedResults) {
  const std::string shrfmla = rec(0x04BC, std::string(10, '\0'));
  struct Case {
    const char* what;
    std::string records;
    Cells want;
  };
  const Case cases[] = {
      {"number", formula_num(0, 0, 3.0), one_row({"n:3"})},
      {"text from the STRING record", formula_special(0, 0, 0, 0) + rec(0x0207, text8("abc")),
       one_row({"t:abc"})},
      {"text after a shared formula",
       formula_special(0, 0, 0, 0) + shrfmla + rec(0x0207, text8("x")), one_row({"t:x"})},
      {"wide text continued",
       formula_special(0, 0, 0, 0) +
           rec(0x0207, le16s(4) + "\x01" + le16s(u'\u0416') + le16s('b')) +
           rec(0x003C, std::string("\x00", 1) + "cd"),
       one_row({"t:\xD0\x96"
                "bcd"})},
      {"boolean", formula_special(0, 0, 1, 1), one_row({"b:true"})},
      {"empty text", formula_special(0, 0, 3, 0), one_row({"t:"})},
      {"text whose STRING record is missing", formula_special(0, 0, 0, 0) + number_rec(1, 0, 1),
       Cells{{{1, 0}, "n:1"}}},
      {"stray STRING record", rec(0x0207, text8("lost")), Cells{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sheet_cells("", c.records), c.want);
  }
}

TEST(XlsRecords, TextCells) {
  std::string rstring = cell_head(0, 2) + text8("rich") + le16s(1) + le32s(0);
  EXPECT_EQ(sheet_cells("", rec(0x0204, cell_head(0, 0) + text8("caf\xE9")) +
                                rec(0x0204, cell_head(0, 1) + text16(u"\u65e5\u672c")) +
                                rec(0x00D6, rstring) + rec(0x0204, cell_head(0, 3) + text8(""))),
            one_row({"t:caf\xC3\xA9", "t:\xE6\x97\xA5\xE6\x9C\xAC", "t:rich", "t:"}));
  // An unpaired surrogate cannot be UTF-8; it becomes U+FFFD.
  EXPECT_EQ(sheet_cells("", rec(0x0204, cell_head(0, 0) + text16(u"a\xD800z"))),
            one_row({"t:a\xEF\xBF\xBDz"}));
  // Blank cells are no values.
  EXPECT_EQ(sheet_cells("", rec(0x0201, cell_head(0, 0)) +
                                rec(0x00BE, cell_head(0, 1) + le16s(15) + le16s(3))),
            Cells{});
}

TEST(XlsRecords, SharedStringsAcrossContinueRecords) {
  // 1: compressed text cut after "abc"; the continuing record restates the
  //    width as wide and carries the rest in UTF-16.
  // 2: a rich text whose formatting runs are cut by the boundary.
  // 3: a text with phonetic data; 4: a text whose header starts a record.
  std::string first = text8("plain");
  first += le16s(6) + std::string("\x00", 1) + "abc";
  std::string cont1 = std::string("\x01", 1) + le16s(u'\u0416') + le16s(u'\u0417') + le16s('d');
  cont1 += le16s(2) + std::string("\x08", 1) + le16s(2) + "hi" + le32s(0);
  std::string cont2 = le32s(0);  // the rest of the runs
  cont2 += le16s(3) + std::string("\x04", 1) + le32s(6) + "ext" + "phonet";
  std::string cont3 = text8("last");
  std::string globals = rec(0x00FC, le32s(5) + le32s(5) + first) + rec(0x003C, cont1) +
                        rec(0x003C, cont2) + rec(0x003C, cont3);
  std::string body;
  for (std::uint16_t i = 0; i < 6; ++i) body += labelsst_rec(i, 0, i);
  Cells want = {{{0, 0}, "t:plain"},
                {{1, 0},
                 "t:abc\xD0\x96\xD0\x97"
                 "d"},
                {{2, 0}, "t:hi"},
                {{3, 0}, "t:ext"},
                {{4, 0}, "t:last"}};  // index 5 is past the table: no value
  EXPECT_EQ(sheet_cells(globals, body), want);
}

TEST(XlsRecords, SharedStringTableCutShort) {
  // The stated count is larger than what the records hold, and the last
  // text is incomplete: the texts that are whole stay usable.
  std::string globals = sst_rec(100, text8("one") + le16s(50) + std::string("\x00", 1) + "par");
  EXPECT_EQ(sheet_cells(globals, labelsst_rec(0, 0, 0) + labelsst_rec(0, 1, 1)),
            one_row({"t:one"}));
}

TEST(XlsRecords, SharedStringCountUnderstated) {
  // Writers that state too small a count still have every text read.
  EXPECT_EQ(sheet_cells(sst_rec(1, text8("a") + text8("b")), labelsst_rec(0, 0, 1)),
            one_row({"t:b"}));
}

TEST(XlsRecords, DateFormats) {
  auto xf = [](std::uint16_t fmt) {
    return rec(0x00E0, le16s(0) + le16s(fmt) + std::string(16, '\0'));
  };
  auto format = [](std::uint16_t id, const std::string& code) {
    return rec(0x041E, le16s(id) + text8(code));
  };
  // XF 0: General, 1: built-in date 14, 2: built-in [h]:mm:ss, 3: custom
  // date code, 4: custom elapsed time, 5: custom number, 6: built-in id 5
  // rewritten by a FORMAT record as a currency format.
  std::string globals = format(164, "yyyy\\-mm\\-dd") + format(165, "[mm]:ss") +
                        format(166, "0.00\" days\"") + format(5, "\"$\"#,##0") + xf(0) + xf(14) +
                        xf(46) + xf(164) + xf(165) + xf(166) + xf(5);
  std::string body = number_rec(0, 0, 45000.5, 0) + number_rec(0, 1, 45000.5, 1) +
                     number_rec(0, 2, 1.5, 2) + rk_rec(0, 3, (45000u << 2) | 2, 3) +
                     number_rec(0, 4, 0.25, 4) + number_rec(0, 5, 2, 5) + number_rec(0, 6, 3, 6) +
                     formula_num(0, 7, 45000, 3) + number_rec(0, 8, 1, 999);
  Cells want = one_row(
      {"n:45000.5", "d:45000.5", "dur:1.5", "d:45000", "dur:0.25", "n:2", "n:3", "d:45000", "n:1"});
  EXPECT_EQ(sheet_cells(globals, body), want);
  // DATEMODE 1: the same serials in the 1904 date system.
  Cells want1904 = one_row({"n:45000.5", "d1904:45000.5", "dur1904:1.5"});
  EXPECT_EQ(sheet_cells(rec(0x0022, le16s(1)) + globals, number_rec(0, 0, 45000.5, 0) +
                                                             number_rec(0, 1, 45000.5, 1) +
                                                             number_rec(0, 2, 1.5, 2)),
            want1904);
}

TEST(XlsRecords, SheetsOfEveryKindAreListed) {
  std::string cell = number_rec(0, 0, 1);
  SheetDef chart{"Chart", "", 2, 0x0020};
  SheetDef macro{"Macro", cell, 1, 0x0040};
  SheetDef dialog{"Dialog", rec(0x0081, le16s(0x0011)) + cell};
  SheetDef chart_bof{"ChartBof", cell, 0, 0x0020};  // only the BOF says chart
  SheetDef module{"Module", "", 6, 0x0006};
  SheetDef hidden{"Hidden", cell};
  // A worksheet with an embedded chart: the chart's own BOF ... EOF sits
  // inside the sheet's records, and the cells after it still count.
  SheetDef embedded{"Embedded",
                    cell + rec(0x0809, le16s(0x0600) + le16s(0x0020) + std::string(12, '\0')) +
                        number_rec(5, 5, 9) + rec(0x000A, "") + number_rec(1, 0, 2)};
  BookRead b = read_book(workbook_stream(
      "",
      {{"Plain", cell}, chart, macro, dialog, chart_bof, module, hidden, embedded, {"Empty", ""}}));
  ASSERT_EQ(b.error, "");
  EXPECT_EQ(b.names, (std::vector<std::string>{"Plain", "Chart", "Macro", "Dialog", "ChartBof",
                                               "Module", "Hidden", "Embedded", "Empty"}));
  ASSERT_EQ(b.sheets.size(), 9u);
  EXPECT_EQ(b.sheets[0].error, "");
  // Chart and dialog sheets hold no cells (a chart's cached series are not
  // cells); a macro sheet holds a grid; a module is no sheet at all.
  for (std::size_t i : {1, 3, 4}) {
    EXPECT_EQ(b.sheets[i].error, "") << b.names[i];
    EXPECT_TRUE(b.sheets[i].cells.empty()) << b.names[i];
  }
  EXPECT_EQ(b.sheets[2].error, "");
  EXPECT_EQ(b.sheets[2].cells, one_row({"n:1"}));
  EXPECT_EQ(b.sheets[5].error, "'Module' is a Visual Basic module");
  EXPECT_EQ(b.sheets[6].error, "");
  EXPECT_EQ(b.sheets[6].cells, one_row({"n:1"}));
  EXPECT_EQ(b.sheets[7].error, "");
  EXPECT_EQ(b.sheets[7].cells, (Cells{{{0, 0}, "n:1"}, {{1, 0}, "n:2"}}));
  EXPECT_EQ(b.sheets[8].error, "");
  EXPECT_TRUE(b.sheets[8].cells.empty());
}

TEST(XlsRecords, SheetOffsetsThatLeadNowhere) {
  // A BOUNDSHEET offset that misses its BOF: the substreams are taken in
  // their stored order instead.
  SheetDef a{"A", number_rec(0, 0, 1)};
  a.bad_offset = true;
  SheetDef b{"B", number_rec(0, 0, 2)};
  b.bad_offset = true;
  BookRead book = read_book(workbook_stream("", {a, b}));
  ASSERT_EQ(book.error, "");
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0].cells, one_row({"n:1"}));
  EXPECT_EQ(book.sheets[1].cells, one_row({"n:2"}));
}

TEST(XlsRecords, PasswordProtectedWorkbook) {
  std::string filepass = rec(0x002F, le16s(1) + std::string(52, '\x5A'));
  BookRead b = read_book(workbook_stream(filepass, {{"S", number_rec(0, 0, 1)}}));
  EXPECT_EQ(b.error, "Xls error: the workbook is password protected");
}

TEST(XlsRecords, DamagedStreams) {
  std::string good = workbook_stream("", {{"S", number_rec(0, 0, 1) + number_rec(1, 0, 2)}});
  struct Case {
    const char* what;
    std::string stream;
    const char* error;
  };
  std::string cut_globals = good.substr(0, 30);
  const Case cases[] = {
      {"empty stream", "", "Xls error: the workbook stream is empty or truncated"},
      {"no BOF first", number_rec(0, 0, 1),
       "Xls error: the workbook stream does not begin with a BOF record"},
      {"Excel 4 workbook", rec(0x0409, le16s(0) + le16s(0x0100)) + rec(0x000A, ""),
       "Xls error: workbooks of Excel 4 and older are not supported"},
      {"worksheet first", rec(0x0809, le16s(0x0600) + le16s(0x0010) + std::string(12, '\0')),
       "Xls error: the workbook stream does not begin with the workbook globals"},
      {"globals cut in a record", cut_globals,
       "Xls error: a record runs past the end of the workbook stream (truncated file)"},
      {"sheet name cut short",
       rec(0x0809, le16s(0x0600) + le16s(0x0005) + std::string(12, '\0')) +
           rec(0x0085, le32s(0) + le16s(0) + "\x09"),
       "Xls error: a sheet name is cut short (damaged file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_book(c.stream).error, c.error);
  }
  // A sheet cut in the middle of a record: the sheet cannot be read, the
  // workbook still opens.
  BookRead cut = read_book(good.substr(0, good.size() - 10));
  ASSERT_EQ(cut.error, "");
  ASSERT_EQ(cut.sheets.size(), 1u);
  EXPECT_EQ(cut.sheets[0].error, "a record of 'S' runs past the end of the stream");
}

TEST(XlsRecords, SinkCanStopTheSheet) {
  TempDir dir;
  std::string body;
  for (std::uint16_t i = 0; i < 10; ++i) body += number_rec(i, 0, i);
  write_file(dir.file("s.xls"), xls_file(workbook_stream("", {{"S", body}})));
  auto wb = open_workbook_any(dir.file("s.xls"));
  ASSERT_TRUE(wb) << wb.error();
  CellCollector sink(3);
  EXPECT_TRUE((*wb)->read_sheet(0, sink));
  EXPECT_EQ(sink.count, 3u);
  EXPECT_FALSE((*wb)->read_sheet(1, sink));
}

TEST(XlsRecords, Excel5CodePages) {
  struct Case {
    const char* what;
    std::uint16_t codepage;  // 0: no CODEPAGE record
    std::string name;        // code-page bytes
    std::string label;
    const char* want_name;
    const char* want_label;
  };
  const Case cases[] = {
      {"default 1252", 0, "Caf\xE9", "\x80 5", "Caf\xC3\xA9", "\xE2\x82\xAC 5"},
      {"Cyrillic 1251", 1251, "\xCB\xE8\xF1\xF2", "\xCF\xF0\xE8",
       "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"Shift-JIS 932", 932, "\x93\xFA\x96\x7B", "a\x83\x41", "\xE6\x97\xA5\xE6\x9C\xAC",
       "a\xE3\x82\xA2"},
      {"Mac Roman", 10000, "\x8E", "\xA5", "\xC3\xA9", "\xE2\x80\xA2"},
      {"invalid double-byte sequence", 932, "ok", "\x81", "ok", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string globals = c.codepage ? rec(0x0042, le16s(c.codepage)) : "";
    // Excel 5 formats: a one-byte length before the code.
    globals += rec(0x041E, le16s(164) + "\x0A" + "yyyy-mm-dd");
    globals += rec(0x00E0, le16s(0) + le16s(0) + std::string(12, '\0'));
    globals += rec(0x00E0, le16s(0) + le16s(164) + std::string(12, '\0'));
    std::string body =
        rec(0x0204, cell_head(0, 0) + le16s(static_cast<std::uint32_t>(c.label.size())) + c.label);
    body += number_rec(0, 1, 45000, 1);
    body += formula_special(0, 2, 0, 0) + rec(0x0207, le16s(2) + "hi");
    BookRead b = read_book(workbook_stream(globals, {{c.name, body}}, true), "Book");
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(b.names, std::vector<std::string>{c.want_name});
    ASSERT_EQ(b.sheets.size(), 1u);
    EXPECT_EQ(b.sheets[0].cells,
              one_row({(std::string("t:") + c.want_label).c_str(), "d:45000", "t:hi"}));
  }
}

TEST(XlsRecords, MutatedStreamsNeverCrash) {
  // A workbook with one of everything, then bytes changed at many places:
  // every outcome is a value or a message.
  std::string globals = rec(0x0042, le16s(1200)) + sst_rec(2, text8("a") + text16(u"bc")) +
                        rec(0x041E, le16s(164) + text8("yyyy")) +
                        rec(0x00E0, le16s(0) + le16s(164) + std::string(16, '\0'));
  std::string body = number_rec(0, 0, 1) + rk_rec(0, 1, 6) + labelsst_rec(0, 2, 1) +
                     rec(0x0204, cell_head(1, 0) + text8("label")) + formula_special(1, 1, 0, 0) +
                     rec(0x0207, text8("s")) + boolerr_rec(1, 2, 7, true) +
                     rec(0x00BD, cell_head(2, 0).substr(0, 4) + le16s(0) + le32s(6) + le16s(0));
  const std::string stream = workbook_stream(globals, {{"S", body}, {"T", body}});
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 1500; ++round) {
    std::string s = stream;
    int flips = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < flips; ++k) s[next() % s.size()] = static_cast<char>(next());
    BookRead b = read_book(s);
    if (!b.error.empty()) {
      EXPECT_EQ(b.error.rfind("Xls error: ", 0), 0u) << b.error;
    }
  }
}

}  // namespace
}  // namespace tavok::test
