// Telling date and time number formats from others, and so a date cell from
// a number cell, shared by every reader that sees number format ids and
// codes.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/workbook.h"

namespace tavok {

enum class FormatClass { Plain, DateTime, Duration };

// Built-in format ids 14-22, 27-36, 45-47 and 50-58 are dates and times;
// 46 ([h]:mm:ss) is a duration.
FormatClass classify_builtin_format(std::uint32_t id);

// A custom format code is a date-time when it holds y, m, d, h or s outside
// quoted text, escaped characters and bracketed sections; [h], [m] or [s]
// make it a duration.
FormatClass classify_format_code(std::string_view code);

// The format class of each cell style of a workbook. A style names a format
// id; an id the workbook defines takes its code's class (the last definition
// wins, wherever it stands among the styles), any other is built in.
class StyleFormats {
 public:
  void define_format(std::uint32_t id, std::string_view code) {
    defined_[id] = classify_format_code(code);
  }
  // The next cell style (styles are numbered from 0 in the order added).
  void add_style(std::uint32_t format_id) { style_formats_.push_back(format_id); }
  // Settles every style's class; call once, after the last definition.
  void resolve();
  // A style the workbook does not have is plain.
  FormatClass style_class(std::uint32_t style) const {
    return style < classes_.size() ? classes_[style] : FormatClass::Plain;
  }

 private:
  std::unordered_map<std::uint32_t, FormatClass> defined_;
  std::vector<std::uint32_t> style_formats_;
  std::vector<FormatClass> classes_;
};

// A stored number as its format shows it: a date serial (in the workbook's
// date system) under a date or duration format, else a number.
inline CellValue number_cell(double v, FormatClass cls, bool date1904) {
  if (cls == FormatClass::Plain) return CellValue::make_number(v);
  return CellValue::make_date(v, date1904, cls == FormatClass::Duration);
}
// A stored whole number: an integer unless a date or duration format shows it.
inline CellValue integer_cell(std::int64_t v, FormatClass cls, bool date1904) {
  if (cls == FormatClass::Plain) return CellValue::make_integer(v);
  return CellValue::make_date(static_cast<double>(v), date1904, cls == FormatClass::Duration);
}

}  // namespace tavok
