// The pieces every workbook reader shares: error codes from text and from
// bytes, RK numbers, the number-or-date decision of a cell style, the
// shared-string table, the sheet kinds, the refilled source buffer and the
// kinds of failure open_workbook passes on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/biff_values.h"
#include "formats/byte_source.h"
#include "formats/number_format.h"
#include "formats/shared_strings.h"
#include "formats/workbook.h"
#include "support/chunked_source.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

// A cell value in a form one comparison shows: "i:5", "n:1.5", "d:2",
// "d1904:2", "dur:2".
std::string shown(const CellValue& v) {
  switch (v.kind) {
    case CellKind::Integer:
      return "i:" + std::to_string(v.integer);
    case CellKind::Number: {
      char buf[32];
      // 17 significant digits tell any two different doubles apart, so a result that is one bit
      // off fails the string comparison.
      std::snprintf(buf, sizeof buf, "n:%.17g", v.number);
      return buf;
    }
    case CellKind::DateSerial: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.17g", v.number);
      // Duration is tested first: a duration in a 1904 workbook shows as "dur:", and its date base
      // is not visible here.
      return std::string(v.duration ? "dur:" : v.date1904 ? "d1904:" : "d:") + buf;
    }
    // Matches no expected text, so a value of an unexpected kind fails its comparison.
    default:
      return "?";
  }
}

TEST(ReaderVocabulary, ErrorCodesFromTextAndBytesAgree) {
  struct Case {
    std::string_view code;
    std::uint8_t byte;
    CellError error;
  };
  const Case cases[] = {
      {"#NULL!", 0x00, CellError::Null},   {"#DIV/0!", 0x07, CellError::Div0},
      {"#VALUE!", 0x0F, CellError::Value}, {"#REF!", 0x17, CellError::Ref},
      {"#NAME?", 0x1D, CellError::Name},   {"#NUM!", 0x24, CellError::Num},
      {"#N/A", 0x2A, CellError::NA},       {"#DATA!", 0x2B, CellError::GettingData},
  };
  // Each code goes three ways: text to error, byte to error, and error back to text. The last step
  // also fixes the preferred spelling, so GettingData gives "#DATA!" and not the older text.
  for (const Case& c : cases) {
    EXPECT_EQ(cell_error_from_code(c.code), c.error) << c.code;
    EXPECT_EQ(cell_error_from_biff(c.byte), c.error) << c.code;
    EXPECT_EQ(cell_error_code(c.error), c.code);
  }
  // The older spelling of #DATA!, and texts that are no error code.
  EXPECT_EQ(cell_error_from_code("#GETTING_DATA"), CellError::GettingData);
  // Matching is exact: lower case, a trailing space or a missing slash gives no result.
  for (std::string_view other : {"", "#SPILL!", "#div/0!", "#N/A ", "#DIV0"}) {
    EXPECT_FALSE(cell_error_from_code(other)) << other;
  }
  // One byte from the gap between 0x00 and 0x07, and one just past the last code, 0x2B.
  EXPECT_FALSE(cell_error_from_biff(0x01));
  EXPECT_FALSE(cell_error_from_biff(0x2C));
}

TEST(ReaderVocabulary, RkNumbers) {
  // Keeps the upper 32 bits of the double. The two lowest bits of an RK are flags, so this is
  // exact only for values whose lower 34 bits are zero: 2.5 is 0x4004000000000000 and gives
  // 0x40040000. With `x100`, 1234.0 gives 0x40934801.
  auto rk_double = [](double d, bool x100) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return static_cast<std::uint32_t>(bits >> 32) | (x100 ? 1u : 0u);
  };
  // Bit 1 marks an integer and bit 0 a value stored times 100, which leaves 30 bits for the signed
  // number. 150 with `x100` is 600 | 3 = 603 and reads back as 150 / 100 = 1.5. The cast to
  // unsigned comes before the shift, so a negative number shifts as a bit pattern.
  auto rk_int = [](std::int32_t n, bool x100) {
    return (static_cast<std::uint32_t>(n) << 2) | 2u | (x100 ? 1u : 0u);
  };
  struct Case {
    std::uint32_t rk;
    FormatClass cls;
    bool date1904;
    std::string want;
  };
  // 536870911 and -536870912 are the ends of the signed 30-bit range, where a wrong sign extension
  // would show.
  const Case cases[] = {
      {rk_int(5, false), FormatClass::Plain, false, "i:5"},
      {rk_int(-7, false), FormatClass::Plain, false, "i:-7"},
      {rk_int(536870911, false), FormatClass::Plain, false, "i:536870911"},
      {rk_int(-536870912, false), FormatClass::Plain, false, "i:-536870912"},
      {rk_int(150, true), FormatClass::Plain, false, "n:1.5"},
      {rk_double(2.5, false), FormatClass::Plain, false, "n:2.5"},
      {rk_double(1234.0, true), FormatClass::Plain, false, "n:12.34"},
      // A date or duration format makes every form a date serial.
      {rk_int(45000, false), FormatClass::DateTime, false, "d:45000"},
      {rk_int(45000, false), FormatClass::DateTime, true, "d1904:45000"},
      {rk_int(2, false), FormatClass::Duration, false, "dur:2"},
      {rk_double(0.5, false), FormatClass::DateTime, false, "d:0.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(rk_cell(c.rk, c.cls, c.date1904)), c.want) << std::hex << c.rk;
  }
}

TEST(ReaderVocabulary, StyleFormatsTakeDefinedCodesOverBuiltInIds) {
  // A style's index is its place in the order of add_style calls, so these are styles 0 to 6, and
  // `want` lists their classes in the same order.
  StyleFormats styles;
  styles.add_style(0);    // General
  styles.add_style(14);   // built-in date
  styles.add_style(46);   // built-in [h]:mm:ss
  styles.add_style(164);  // defined below
  styles.add_style(14);   // redefined below: the code decides
  styles.add_style(165);  // defined twice: the last definition wins
  styles.add_style(300);  // never defined, not built in
  styles.define_format(164, "yyyy-mm-dd");
  styles.define_format(14, "0.00");
  styles.define_format(165, "[h]:mm");
  styles.define_format(165, "0%");
  // Resolving comes after the styles and the definitions, since a definition may follow the styles
  // that use it: styles 1 and 4 both name format 14, and both turn plain through "0.00".
  styles.resolve();
  const FormatClass want[] = {FormatClass::Plain,    FormatClass::Plain, FormatClass::Duration,
                              FormatClass::DateTime, FormatClass::Plain, FormatClass::Plain,
                              FormatClass::Plain};
  for (std::uint32_t s = 0; s < std::size(want); ++s) {
    EXPECT_EQ(styles.style_class(s), want[s]) << s;
  }
  // A style index the workbook does not have is plain.
  EXPECT_EQ(styles.style_class(7), FormatClass::Plain);
  EXPECT_EQ(styles.style_class(0xFFFFFF), FormatClass::Plain);
  // Whole numbers stay integers only under a plain format.
  EXPECT_EQ(shown(integer_cell(3, FormatClass::Plain, false)), "i:3");
  EXPECT_EQ(shown(integer_cell(3, FormatClass::DateTime, false)), "d:3");
  // A value that arrives as a floating-point number stays a Number under a plain format even when
  // it is whole: n:3, not i:3.
  EXPECT_EQ(shown(number_cell(3, FormatClass::Plain, true)), "n:3");
  EXPECT_EQ(shown(number_cell(3, FormatClass::Duration, true)), "dur:3");
}

TEST(ReaderVocabulary, SharedStringsKeepEmptyAndPartialTexts) {
  // The argument is the number of strings to expect; full() turns true once that many have been
  // ended.
  SharedStrings table(5);
  auto add = [&](std::string_view t) {
    table.chars() += t;
    return table.end_string();
  };
  add("one");
  add("");
  table.chars() += "tw";
  table.chars() += "o";
  table.end_string();
  table.chars() += "cut sho";
  // Without the drop, the next text would join the leftover and entry 3 would read "cut shothree".
  table.drop_partial();  // a text whose record ended early is not kept
  add("three");
  // Four strings have been ended so far: the empty one counts, the dropped one does not.
  EXPECT_FALSE(table.full());
  add("four");
  EXPECT_TRUE(table.full());
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table.at(0), "one");
  EXPECT_EQ(table.at(1), "");
  EXPECT_EQ(table.at(2), "two");
  EXPECT_EQ(table.at(3), "three");
  SharedStrings empty(1);
  // Dropping has to work before any string has ended, and must then leave the character buffer
  // empty.
  empty.chars() += "x";
  empty.drop_partial();
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(empty.chars().empty());
}

TEST(ReaderVocabulary, SheetKindsOfRelationshipsAndTheirMessages) {
  struct Case {
    std::string_view type;
    SheetKind kind;
    bool cells, readable;
  };
  const Case cases[] = {
      {"worksheet", SheetKind::Worksheet, true, true},
      {"xlMacrosheet", SheetKind::Macro, true, true},
      {"xlIntlMacrosheet", SheetKind::Macro, true, true},
      {"chartsheet", SheetKind::Chart, false, true},
      {"dialogsheet", SheetKind::Dialog, false, true},
      {"customSheet", SheetKind::Unknown, false, false},
      {"Worksheet", SheetKind::Unknown, false, false},
  };
  // Having cells and being readable are separate answers: chart and dialog sheets are readable
  // without cells, an unknown kind is neither. Case matters in the type, so "Worksheet" is
  // unknown.
  for (const Case& c : cases) {
    SheetKind k = sheet_kind_of_relationship(c.type);
    EXPECT_EQ(k, c.kind) << c.type;
    EXPECT_EQ(sheet_has_cells(k), c.cells) << c.type;
    EXPECT_EQ(sheet_is_readable(k), c.readable) << c.type;
  }
  // The line break in the name comes out as a space, which keeps the message on one line.
  EXPECT_EQ(unreadable_sheet("Mod\nule", SheetKind::Module).message,
            "'Mod ule' is a Visual Basic module");
  EXPECT_EQ(unreadable_sheet("S", SheetKind::Unknown).message, "'S' is not a worksheet");
}

TEST(ReaderVocabulary, SourceBufferKeepsUnconsumedBytesAndGrowsToItsBound) {
  ChunkedSource source("abcdefghij", 3, false);
  // The buffer starts with 4 bytes and may grow to 8. refill(n) gives up the first n bytes, then
  // appends what the source hands out, here at most 3 bytes at a time.
  SourceBuffer buf(source, 4, 8);
  ASSERT_TRUE(buf.refill(0));
  EXPECT_EQ(std::string(buf.data(), buf.size()), "abc");
  ASSERT_TRUE(buf.refill(2));  // keeps "c"
  EXPECT_EQ(std::string(buf.data(), buf.size()), "cdef");
  ASSERT_TRUE(buf.refill(0));  // full: grows to 8
  EXPECT_EQ(std::string(buf.data(), buf.size()), "cdefghi");
  // Seven of the eight places are taken, so only "j" fits.
  ASSERT_TRUE(buf.refill(0));
  EXPECT_EQ(std::string(buf.data(), buf.size()), "cdefghij");
  // refill returns false when there is no room, at the end of the source and when the source
  // fails; full() and failed() tell these apart.
  EXPECT_FALSE(buf.refill(0));  // full at its bound
  EXPECT_TRUE(buf.full());
  EXPECT_FALSE(buf.failed());

  ChunkedSource ends("xy", 5, false);
  SourceBuffer clean(ends, 4, 8);
  ASSERT_TRUE(clean.refill(0));
  EXPECT_FALSE(clean.refill(1));  // the end: the kept byte is still there
  EXPECT_EQ(std::string(clean.data(), clean.size()), "y");
  EXPECT_FALSE(clean.failed());

  ChunkedSource breaks("xy", 5, true);
  // With `true` as its third argument the source fails after its bytes are handed out, so the
  // first refill succeeds and the second meets the failure.
  SourceBuffer broken(breaks, 4, 8);
  ASSERT_TRUE(broken.refill(0));
  EXPECT_FALSE(broken.refill(0));
  ASSERT_TRUE(broken.failed());
  EXPECT_EQ(broken.failure().kind, FailureKind::Io);
  EXPECT_EQ(broken.failure().message, "I/O error: gone");
}

TEST(ReaderVocabulary, OpenFailuresKeepTheirKindUnderTheReadersPrefix) {
  TempDir dir;
  struct Case {
    WorkbookFormat format;
    std::string_view prefix;
  };
  for (const Case& c : {Case{WorkbookFormat::LegacyBinary, "Xls error: "},
                        Case{WorkbookFormat::OfficeOpenXml, "Xlsx error: "},
                        Case{WorkbookFormat::BinaryOfficeOpenXml, "Xlsb error: "},
                        Case{WorkbookFormat::OpenDocument, "Ods error: "}}) {
    EXPECT_EQ(workbook_error_prefix(c.format), c.prefix);
    auto missing = open_workbook(dir.file("missing"), c.format);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_kind(), FailureKind::Io);
    EXPECT_EQ(missing.error(),
              std::string(c.prefix) + "I/O error: No such file or directory (os error 2)");
    write_file(dir.file("junk"), "not a workbook at all");
    auto junk = open_workbook(dir.file("junk"), c.format);
    ASSERT_FALSE(junk);
    // A missing file and a file with the wrong content share the prefix, so the kind is what
    // separates them for a caller.
    EXPECT_EQ(junk.error_kind(), FailureKind::Format) << junk.error();
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(junk.error().rfind(c.prefix, 0), 0u) << junk.error();
  }
}

}  // namespace
}  // namespace tavok::test
