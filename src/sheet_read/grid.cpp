#include "sheet_read/grid.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavok {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// 1899-12-30, the day that serial 0 stands for, counted from 1970-01-01.
constexpr std::int64_t kSerialEpochDays = -25569;
constexpr std::int64_t kMinYear = -262143;
constexpr std::int64_t kMaxYear = 262142;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

struct CivilDate {
  std::int64_t year;
  int month, day;
};

// Proleptic Gregorian date of a day count from 1970-01-01. The calendar
// repeats every 400 years (146097 days); within a cycle that starts on
// 1 March, the years, months and days follow from plain divisions, with the
// leap day at the end of the cycle year.
CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719468;  // days from 0000-03-01
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;                                       // [0, 146096]
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const std::int64_t mp = (5 * doy + 2) / 153;                                     // March = 0
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// Milliseconds rounded half away from zero, saturated to 64 bits; NaN is 0.
std::int64_t to_millis(double days) {
  double ms = std::round(days * static_cast<double>(kMsPerDay));
  if (std::isnan(ms)) return 0;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (ms >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  if (ms <= -kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ms);
}

// Writes `v` as exactly `width` digits, zero-padded.
char* put_digits(char* p, std::uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + width;
}

}  // namespace

std::size_t excel_serial_to_chars(double serial, bool date1904, char* out) {
  double f = date1904 ? serial + 1462 : serial;
  // The 1900 system counts a 29 February 1900 that never was: serials below
  // 60 are one day early against the real calendar.
  if (!(f >= 60)) f += 1;
  const std::int64_t ms = to_millis(f);
  if (ms == std::numeric_limits<std::int64_t>::min()) return 0;
  const std::int64_t day = floor_div(ms, kMsPerDay);
  const std::int64_t ms_of_day = ms - day * kMsPerDay;
  const CivilDate date = civil_from_days(day + kSerialEpochDays);
  if (date.year < kMinYear || date.year > kMaxYear) return 0;
  // By hand rather than through printf: a wide sheet of dates spends most
  // of its time here. Years outside 0 to 9999 carry a sign and at least
  // four digits; midnight shows the date alone.
  char* p = out;
  std::uint64_t year = static_cast<std::uint64_t>(date.year < 0 ? -date.year : date.year);
  if (date.year < 0 || date.year > 9999) {
    *p++ = date.year < 0 ? '-' : '+';
    p = put_digits(p, year, year >= 100000 ? 6 : year >= 10000 ? 5 : 4);
  } else {
    p = put_digits(p, year, 4);
  }
  *p++ = '-';
  p = put_digits(p, static_cast<std::uint64_t>(date.month), 2);
  *p++ = '-';
  p = put_digits(p, static_cast<std::uint64_t>(date.day), 2);
  const int minutes = static_cast<int>(ms_of_day / 60000);
  if (minutes != 0) {
    *p++ = ' ';
    p = put_digits(p, static_cast<std::uint64_t>(minutes / 60), 2);
    *p++ = ':';
    p = put_digits(p, static_cast<std::uint64_t>(minutes % 60), 2);
  }
  return static_cast<std::size_t>(p - out);
}

std::optional<std::string> excel_serial_to_text(double serial, bool date1904) {
  char buf[kSerialTextMax];
  const std::size_t n = excel_serial_to_chars(serial, date1904, buf);
  if (n == 0) return std::nullopt;
  return std::string(buf, n);
}

JsonValue cell_to_json(const CellValue& cell) {
  switch (cell.kind) {
    case CellKind::Integer:
      return JsonValue(cell.integer);
    case CellKind::Number:
      return std::isfinite(cell.number) ? JsonValue(cell.number) : JsonValue(nullptr);
    case CellKind::Text:
    case CellKind::IsoDateTime:
    case CellKind::IsoDuration:
      return JsonValue(cell.text);
    case CellKind::Boolean:
      return JsonValue(cell.boolean);
    case CellKind::DateSerial: {
      // Durations are shown as date-times too.
      if (auto text = excel_serial_to_text(cell.number, cell.date1904)) {
        return JsonValue(std::move(*text));
      }
      return std::isfinite(cell.number) ? JsonValue(cell.number) : JsonValue(nullptr);
    }
    case CellKind::Error:
      return JsonValue(cell_error_name(cell.error));
    case CellKind::Empty:
      break;
  }
  return JsonValue(nullptr);
}

void trim_grid(Grid& grid) {
  for (GridRow& row : grid) {
    while (!row.empty() && row.back().is_null()) row.pop_back();
  }
  while (!grid.empty() && grid.back().empty()) grid.pop_back();
}

void append_cell_json(std::string& out, const JsonValue& value) {
  if (value.is_string()) {
    append_json_string(out, value.as_string());
  } else if (value.is_double()) {
    append_json_double(out, value.as_double());
  } else if (value.is_i64()) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value.as_i64());
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
  } else if (value.is_null()) {
    out += "null";
  } else if (value.is_bool()) {
    out += value.as_bool() ? "true" : "false";
  } else {
    out += to_json_text(value);
  }
}

void append_cell_value_json(std::string& out, const CellValue& cell) {
  switch (cell.kind) {
    case CellKind::Integer: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, cell.integer);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
      return;
    }
    case CellKind::Number:
      if (!std::isfinite(cell.number)) break;
      append_json_double(out, cell.number);
      return;
    case CellKind::Text:
    case CellKind::IsoDateTime:
    case CellKind::IsoDuration:
      append_json_string(out, cell.text);
      return;
    case CellKind::Boolean:
      out += cell.boolean ? "true" : "false";
      return;
    case CellKind::DateSerial: {
      char buf[kSerialTextMax + 2];
      const std::size_t n = excel_serial_to_chars(cell.number, cell.date1904, buf + 1);
      if (n != 0) {
        // Digits, '-', '+', ':' and ' ' only: nothing to escape.
        buf[0] = buf[n + 1] = '"';
        out.append(buf, n + 2);
        return;
      }
      if (!std::isfinite(cell.number)) break;
      append_json_double(out, cell.number);
      return;
    }
    case CellKind::Error:
      append_json_string(out, cell_error_name(cell.error));
      return;
    case CellKind::Empty:
      break;
  }
  out += "null";
}

bool cell_json_is_null(const CellValue& cell) {
  switch (cell.kind) {
    case CellKind::Empty:
      return true;
    case CellKind::Number:
      return !std::isfinite(cell.number);
    case CellKind::DateSerial:
      // Every finite serial shows as a date or as itself, and so does NaN
      // (as zero milliseconds); only the infinities have neither.
      return std::isinf(cell.number);
    default:
      return false;
  }
}

std::size_t cell_json_bound(const CellValue& cell) {
  switch (cell.kind) {
    case CellKind::Text:
    case CellKind::IsoDateTime:
    case CellKind::IsoDuration:
      return 6 * cell.text.size() + 2;
    default:
      return 32;  // numbers, dates, booleans, error names, null
  }
}

std::size_t cell_json_size(const CellValue& cell) {
  switch (cell.kind) {
    case CellKind::Text:
    case CellKind::IsoDateTime:
    case CellKind::IsoDuration:
      return json_string_size(cell.text);
    default: {
      std::string text;
      append_cell_value_json(text, cell);
      return text.size();
    }
  }
}

JsonValue make_sheet_json(std::string_view name, Grid rows, bool truncated) {
  JsonValue::Array out;
  out.reserve(rows.size());
  for (GridRow& row : rows) out.emplace_back(std::move(row));
  JsonValue sheet = JsonValue::object();
  sheet.set("name", JsonValue(name));
  sheet.set("rows", JsonValue(std::move(out)));
  sheet.set("truncated", JsonValue(truncated));
  return sheet;
}

}  // namespace tavok
