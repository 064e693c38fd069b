// Values as the binary workbook formats store them: .xls and .xlsb share
// the one-byte error codes and the RK number.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

#include "formats/number_format.h"
#include "formats/workbook.h"

namespace tavok {

inline std::optional<CellError> cell_error_from_biff(std::uint32_t code) {
  switch (code) {
    case 0x00:
      return CellError::Null;
    case 0x07:
      return CellError::Div0;
    case 0x0F:
      return CellError::Value;
    case 0x17:
      return CellError::Ref;
    case 0x1D:
      return CellError::Name;
    case 0x24:
      return CellError::Num;
    case 0x2A:
      return CellError::NA;
    case 0x2B:
      return CellError::GettingData;
    default:
      return std::nullopt;
  }
}

// An RK number: a 30-bit signed integer or the top 30 bits of a double,
// either perhaps scaled by 1/100. An unscaled integer is an integer cell
// (unless a date format shows it); the others are numbers.
inline CellValue rk_cell(std::uint32_t rk, FormatClass cls, bool date1904) {
  bool x100 = rk & 1;
  if (rk & 2) {
    std::int64_t n = static_cast<std::int32_t>(rk) >> 2;
    return x100 ? number_cell(static_cast<double>(n) / 100, cls, date1904)
                : integer_cell(n, cls, date1904);
  }
  std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return number_cell(x100 ? v / 100 : v, cls, date1904);
}

}  // namespace tavok
