/*
 * Checks how spreadsheet cells become JSON text: date serials first, then single cells, then whole
 * grids. Serial rendering is held against a table of chosen cases and against a second calculation
 * built on std::chrono and printf. Cells are first turned into a JsonValue tree and compared with
 * fixed strings; the text of that tree then serves as the reference for the functions that append
 * a cell straight to a string. The tests share no mutable state, so they can run in any order.
 */
#include "sheet_read/grid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tavok {
namespace {

// One row of the table: an empty text means that the serial has no date that can be written, which
// differs from a date with empty text.
struct SerialCase {
  double serial;
  bool date1904;
  std::optional<std::string> text;
};

class SerialText : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialText, RendersDateAndTime) {
  const SerialCase& c = GetParam();
  EXPECT_EQ(excel_serial_to_text(c.serial, c.date1904), c.text) << c.serial;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Serials, SerialText,
    ::testing::Values(
        SerialCase{45000, false, "2023-03-15"}, SerialCase{45000.5, false, "2023-03-15 12:00"},
        SerialCase{45000.999999, false, "2023-03-15 23:59"},  // seconds are dropped, not rounded
        SerialCase{0.5, false, "1899-12-31 12:00"}, SerialCase{1, false, "1900-01-01"},
        SerialCase{1.5, false, "1900-01-01 12:00"},  // a duration of a day and a half
        SerialCase{0, false, "1899-12-31"},
        // The 1900 system's phantom 29 February: 59 and 60 are the same day.
        SerialCase{59, false, "1900-02-28"}, SerialCase{60, false, "1900-02-28"},
        SerialCase{61, false, "1900-03-01"}, SerialCase{59.999, false, "1900-02-28 23:58"},
        SerialCase{0, true, "1904-01-01"}, SerialCase{43538.75, true, "2023-03-15 18:00"},
        SerialCase{-1, false, "1899-12-30"}, SerialCase{-0.25, false, "1899-12-30 18:00"},
        SerialCase{-1.5, false, "1899-12-29 12:00"},
        // 59 seconds before midnight: 23:59, never rounded up to the next day.
        SerialCase{45000 + 86399.0 / 86400, false, "2023-03-15 23:59"},
        // Half a millisecond rounds away from zero.
        SerialCase{45000 + 59999.5 / 86400000, false, "2023-03-15 00:01"},
        SerialCase{kNaN, false, "1899-12-30"},  // not a number counts as zero milliseconds
        SerialCase{2958465, false, "9999-12-31"}, SerialCase{2958466, false, "+10000-01-01"},
        SerialCase{-693960, false, "0000-01-01"}, SerialCase{-694325, false, "-0001-01-01"},
        SerialCase{95051805.9999, false, "+262142-12-31 23:59"},
        SerialCase{95051806, false, std::nullopt}, SerialCase{-96439724, false, "-262143-01-01"},
        SerialCase{-96439725, false, std::nullopt}, SerialCase{1e12, false, std::nullopt},
        SerialCase{-1e12, false, std::nullopt}, SerialCase{kInf, false, std::nullopt},
        SerialCase{-kInf, false, std::nullopt}, SerialCase{1e300, true, std::nullopt}));

// The date text as printf formats it, the calendar taken from std::chrono
// (moved by whole 400-year cycles into its range): an independent reading
// of the same rules for the hand-written formatter to agree with.
std::optional<std::string> printf_serial_text(double serial, bool date1904) {
  // Moves a 1904 serial onto the 1900 count, so 0 becomes 1462, which is 1904-01-01.
  double f = date1904 ? serial + 1462 : serial;
  // Serials below 60 move up a day, so 59 and 60 both become 60 and give 28 February. The negated
  // comparison also takes in not-a-number, which the addition leaves unchanged. The 1904 shift has
  // to come first, as the threshold belongs to the 1900 count.
  if (!(f >= 60)) f += 1;
  const double rounded = std::round(f * 86400000.0);
  std::int64_t ms;
  // Each of these cases must be caught before the cast below, because converting a double that
  // does not fit in 64 bits is undefined behaviour. The positive clamp needs no early return: its
  // year is far beyond the last one allowed, so the year check rejects it.
  if (std::isnan(rounded)) {
    ms = 0;
  } else if (rounded >= 9223372036854775808.0) {
    ms = std::numeric_limits<std::int64_t>::max();
  } else if (rounded <= -9223372036854775808.0) {
    return std::nullopt;
  } else {
    ms = static_cast<std::int64_t>(rounded);
  }
  std::int64_t day = ms / 86400000;
  // Division truncates toward zero, so a negative remainder needs one day less. Serial -1.5
  // becomes -0.5 after the shift, or -43200000 ms: day 0 is corrected to -1, and 43200000 ms
  // remain, which is 12:00.
  if (ms % 86400000 < 0) --day;
  const std::int64_t ms_of_day = ms - day * 86400000;
  std::int64_t from_1970 = day - 25569;
  std::int64_t cycles = from_1970 / 146097;
  // Rounds down again, which leaves 0 to 146096 days, the years 1970 to 2369. Serial -693960 is
  // 719528 days before 1970: -4 cycles become -5, the remainder 10957 is 2000-01-01, and 2000 - 5
  // * 400 gives year 0.
  if (from_1970 % 146097 < 0) --cycles;
  const std::chrono::year_month_day ymd{
      std::chrono::sys_days{std::chrono::days{from_1970 - cycles * 146097}}};
  const std::int64_t year = static_cast<int>(ymd.year()) + 400 * cycles;
  if (year < -262143 || year > 262142) return std::nullopt;
  const int minutes = static_cast<int>(ms_of_day / 60000);
  char buf[64];
  const bool plain = year >= 0 && year <= 9999;
  // The sign is written apart from the magnitude so that the four-digit padding counts digits
  // only: year -1 gives -0001, not -001.
  const int n = std::snprintf(
      buf, sizeof buf, "%s%04lld-%02u-%02u %02d:%02d", plain ? "" : (year < 0 ? "-" : "+"),
      static_cast<long long>(year < 0 ? -year : year), static_cast<unsigned>(ymd.month()),
      static_cast<unsigned>(ymd.day()), minutes / 60, minutes % 60);
  std::string text(buf, static_cast<std::size_t>(n));
  // Midnight is shown as a bare date. This works on the formatted minutes, so a time in the first
  // minute of a day loses its time part too.
  if (text.ends_with(" 00:00")) text.resize(text.size() - 6);
  return text;
}

// The table tests are registered under the Serials prefix, so this plain test can use the same
// suite name.
TEST(SerialText, AgreesWithPrintfOverManySerials) {
  std::vector<double> serials;
  // Every day of the common years with a spread of times, and whole days
  // across the widest span with a date.
  for (int d = -800; d < 80000; ++d) {
    serials.push_back(d);
    // The fraction moves on by one minute per day and so passes through every minute of the day.
    // For negative d the remainder is negative too, and the time falls before d.
    serials.push_back(d + (d % 1440) / 1440.0);
    serials.push_back(d + 0.999999);
  }
  // The quarter in the step varies the time of day, and the start lies below the first serial that
  // has a date.
  for (double d = -96439800; d < 95051900; d += 9973.25) serials.push_back(d);
  // Years at the edges of the sign and digit-count changes and of the range.
  for (double d : {2958464.0, 2958465.0, 2958466.0, -693960.0, -693961.0, -694325.0, 36522.0 * 100,
                   -693960.0 - 3652425.0, 95051805.0, 95051806.0, -96439724.0, -96439725.0}) {
    // A billionth of a day is less than a tenth of a millisecond, so rounding brings both tiny
    // offsets back to the whole day, the negative one from the day before.
    for (double frac : {0.0, 0.5, 0.99999, -0.25, 1e-9, -1e-9}) serials.push_back(d + frac);
  }
  // Rounding: a half millisecond either side of a minute and of midnight.
  for (int m = 0; m < 1440; m += 7) {
    // Offsets in milliseconds: 59999.49 rounds to 59999 and stays in its minute, while 59999.5 is
    // the tipping point into the next. With m = 0 the offsets around zero test midnight itself.
    for (double off : {-0.5, -0.49, 0.0, 0.49, 0.5, 59999.49, 59999.5}) {
      serials.push_back(45000 + (m * 60000.0 + off) / 86400000);
    }
  }
  std::mt19937_64 rng(20240613);
  std::uniform_real_distribution<double> near(-1000, 200000);
  // Wider than the span with dates on both sides, so roughly 4% of these serials must give no
  // text.
  std::uniform_real_distribution<double> far(-1e8, 1e8);
  for (int i = 0; i < 20000; ++i) {
    serials.push_back(near(rng));
    serials.push_back(far(rng));
  }
  for (double v : {0.0, -0.0, 59.0, 60.0, 61.0, 59.5, 60.5, kNaN, kInf, -kInf, 1e12, -1e12, 1e300,
                   std::numeric_limits<double>::denorm_min(), 9.2e18, -9.2e18}) {
    serials.push_back(v);
  }
  for (double v : serials) {
    // The same serial is tried in both systems, since the 1462-day shift moves it relative to the
    // threshold at 60 and to the last year.
    for (bool date1904 : {false, true}) {
      ASSERT_EQ(excel_serial_to_text(v, date1904), printf_serial_text(v, date1904))
          << v << (date1904 ? " (1904)" : "");
    }
  }
}

std::string json(const CellValue& c) {
  return to_json_text(cell_to_json(c));
}

TEST(CellToJson, EveryKind) {
  EXPECT_EQ(json(CellValue::make_integer(7)), "7");
  // The smallest 64-bit integer is written as a subtraction because its magnitude does not fit in
  // a signed literal.
  EXPECT_EQ(json(CellValue::make_integer(-9223372036854775807LL - 1)), "-9223372036854775808");
  // A number keeps its decimal point even when whole, which tells it apart from the integer 7
  // above.
  EXPECT_EQ(json(CellValue::make_number(7)), "7.0");
  EXPECT_EQ(json(CellValue::make_number(1.2345678901234568e20)), "1.2345678901234568e+20");
  EXPECT_EQ(json(CellValue::make_number(kNaN)), "null");
  EXPECT_EQ(json(CellValue::make_number(-kInf)), "null");
  EXPECT_EQ(json(CellValue::make_text("a\n\"b\"\t\x01")), "\"a\\n\\\"b\\\"\\t\\u0001\"");
  EXPECT_EQ(json(CellValue::make_text("")), "\"\"");
  EXPECT_EQ(json(CellValue::make_boolean(true)), "true");
  EXPECT_EQ(json(CellValue::make_boolean(false)), "false");
  EXPECT_EQ(json(CellValue{}), "null");
  EXPECT_EQ(json(CellValue::make_date(45000.5, false, false)), "\"2023-03-15 12:00\"");
  EXPECT_EQ(json(CellValue::make_date(1.5, false, true)), "\"1900-01-01 12:00\"");
  EXPECT_EQ(json(CellValue::make_date(0, true, false)), "\"1904-01-01\"");
  // A serial without a date falls back to the plain number, and an infinite one falls further, to
  // null.
  EXPECT_EQ(json(CellValue::make_date(1e12, false, false)), "1000000000000.0");
  EXPECT_EQ(json(CellValue::make_date(kInf, false, false)), "null");
  CellValue iso;
  iso.kind = CellKind::IsoDateTime;
  iso.text = "2023-03-15T12:00:00";
  EXPECT_EQ(json(iso), "\"2023-03-15T12:00:00\"");
  iso.kind = CellKind::IsoDuration;
  iso.text = "PT36H";
  EXPECT_EQ(json(iso), "\"PT36H\"");
}

// The texts follow the enumerator names after a hash sign, not the spelling a spreadsheet shows,
// such as #DIV/0!.
TEST(CellToJson, ErrorTexts) {
  const std::pair<CellError, const char*> cases[] = {
      {CellError::Div0, "\"#Div0\""},   {CellError::NA, "\"#NA\""},
      {CellError::Name, "\"#Name\""},   {CellError::Null, "\"#Null\""},
      {CellError::Num, "\"#Num\""},     {CellError::Ref, "\"#Ref\""},
      {CellError::Value, "\"#Value\""}, {CellError::GettingData, "\"#GettingData\""},
  };
  for (auto [error, text] : cases) EXPECT_EQ(json(CellValue::make_error(error)), text);
}

TEST(CellValueJson, SameTextAsTheValueTree) {
  std::vector<CellValue> cells = {
      CellValue{},
      CellValue::make_integer(0),
      CellValue::make_integer(-9223372036854775807LL - 1),
      CellValue::make_integer(9223372036854775807LL),
      CellValue::make_boolean(true),
      CellValue::make_boolean(false),
      CellValue::make_text(""),
      CellValue::make_text("a\n\"b\"\t\x01\x7f\\/\xc3\xa9"),
      CellValue::make_shared_text("shared"),
      CellValue::make_error(CellError::GettingData),
      CellValue::make_error(CellError::Div0),
  };
  for (double v : {0.0, -0.0, 1.0, -1.5, 1e15, 1e16, 1e-5, 1e-6, 1.2345678901234568e20, 5e-324,
                   -1.7976931348623157e308, kNaN, kInf, -kInf}) {
    cells.push_back(CellValue::make_number(v));
    for (bool date1904 : {false, true}) {
      for (bool duration : {false, true})
        cells.push_back(CellValue::make_date(v, date1904, duration));
    }
  }
  // Some of these have a date in one system only: 95051805.9999 is in the last year with the 1900
  // count, but 1462 days more take it past the end and it is written as a number.
  for (double v : {45000.5, 59.999, 60.0, 2958466.0, -694325.0, 95051805.9999, 95051806.0,
                   -96439725.0, 1e300, -1e300}) {
    cells.push_back(CellValue::make_date(v, false, false));
    cells.push_back(CellValue::make_date(v, true, false));
  }
  for (CellKind kind : {CellKind::IsoDateTime, CellKind::IsoDuration}) {
    CellValue iso;
    iso.kind = kind;
    // The closing quote makes sure that ISO texts are escaped like other texts.
    iso.text = "2023-03-15T12:00:00\"";
    cells.push_back(iso);
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> serial(-1e8, 1e8);
  for (int i = 0; i < 20000; ++i) {
    cells.push_back(CellValue::make_date(serial(rng), i % 2 == 0, false));
    double bits_double;
    const std::uint64_t bits = rng();
    // Random bits reach every exponent, tiny values and not-a-number patterns included, which a
    // uniform range would hardly ever hit. Copying the bytes avoids reading an integer through a
    // double pointer.
    std::memcpy(&bits_double, &bits, sizeof bits_double);
    cells.push_back(CellValue::make_number(bits_double));
    cells.push_back(CellValue::make_integer(static_cast<std::int64_t>(rng())));
  }
  for (const CellValue& c : cells) {
    const JsonValue tree = cell_to_json(c);
    // The bracket stands for text already in the output: appending must leave it in place, and it
    // is cut off before comparing.
    std::string want, got = "[";
    append_cell_json(want, tree);
    append_cell_value_json(got, c);
    ASSERT_EQ(got.substr(1), want) << static_cast<int>(c.kind) << " " << c.number;
    EXPECT_EQ(cell_json_is_null(c), tree.is_null()) << want;
    // The bound may be larger than the text but never smaller, while the size below has to match
    // to the byte.
    EXPECT_LE(want.size(), cell_json_bound(c)) << want;
    EXPECT_EQ(want.size(), cell_json_size(c)) << want;
  }
}

Grid grid_of(std::initializer_list<std::initializer_list<JsonValue>> rows) {
  Grid g;
  for (auto r : rows) g.emplace_back(r);
  return g;
}

TEST(TrimGrid, DropsTrailingNullsAndEmptyRows) {
  // Only the end of a row is cut, so nulls before a value stay. The second row becomes empty but
  // remains, as "b" follows it; the fourth is empty only once its null is gone, so rows must be
  // trimmed before the empty ones at the end are dropped.
  Grid g = grid_of(
      {{nullptr, "a", nullptr, 1, nullptr, nullptr}, {nullptr, nullptr}, {"b"}, {nullptr}, {}});
  trim_grid(g);
  EXPECT_EQ(g, grid_of({{nullptr, "a", nullptr, 1}, {}, {"b"}}));

  Grid all_null = grid_of({{nullptr}, {nullptr, nullptr}});
  trim_grid(all_null);
  EXPECT_TRUE(all_null.empty());
}

TEST(SheetJson, KeysInByteOrder) {
  EXPECT_EQ(to_json_text(make_sheet_json("S", grid_of({{1, "x"}}), true)),
            "{\"name\":\"S\",\"rows\":[[1,\"x\"]],\"truncated\":true}");
  // A sheet without rows still carries all three keys, with an empty array for the rows.
  EXPECT_EQ(to_json_text(make_sheet_json("", {}, false)),
            "{\"name\":\"\",\"rows\":[],\"truncated\":false}");
}

}  // namespace
}  // namespace tavok
