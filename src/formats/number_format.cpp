/*
 * Sorts number formats into plain, date-time and duration, by id for built-in formats and by
 * scanning the code for custom ones. Styles are collected first and turned into classes in one
 * final step, after which a lookup is a plain index.
 */
#include "formats/number_format.h"

namespace tavok {

FormatClass classify_builtin_format(std::uint32_t id) {
  // Must come before the ranges, since 45 to 47 would claim 46 as a DateTime.
  if (id == 46) return FormatClass::Duration;
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
      (id >= 50 && id <= 58)) {
    return FormatClass::DateTime;
  }
  return FormatClass::Plain;
}

FormatClass classify_format_code(std::string_view code) {
  bool date = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    switch (c) {
      case '"': {
        std::size_t close = code.find('"', i + 1);
        // An unclosed quote makes the rest literal, so what was seen before it decides.
        if (close == std::string_view::npos)
          return date ? FormatClass::DateTime : FormatClass::Plain;
        i = close;
        break;
      }
      case '\\':
      case '_':
      case '*':
        ++i;  // the next character is literal (or a fill/space width)
        break;
      case '[': {
        std::size_t close = code.find(']', i + 1);
        if (close == std::string_view::npos)
          return date ? FormatClass::DateTime : FormatClass::Plain;
        std::string_view inner = code.substr(i + 1, close - i - 1);
        bool elapsed = !inner.empty();
        // Setting bit 0x20 lowers ASCII letters. "[HH]" repeats one letter, h, and is a Duration;
        // "[Red]" mixes letters and is skipped, so its d does not count as a day.
        char first = inner.empty() ? 0 : static_cast<char>(inner[0] | 0x20);
        for (char k : inner) {
          if ((k | 0x20) != first) elapsed = false;
        }
        if (elapsed && (first == 'h' || first == 'm' || first == 's')) return FormatClass::Duration;
        i = close;
        break;
      }
      default: {
        char l = static_cast<char>(c | 0x20);
        if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') date = true;
      }
    }
  }
  return date ? FormatClass::DateTime : FormatClass::Plain;
}

void StyleFormats::resolve() {
  classes_.clear();
  classes_.reserve(style_formats_.size());
  // Looking ids up only now lets a definition added after its style still count.
  for (std::uint32_t id : style_formats_) {
    auto it = defined_.find(id);
    classes_.push_back(it != defined_.end() ? it->second : classify_builtin_format(id));
  }
  // The inputs are dropped here, so classes_ alone serves style_class from now on.
  style_formats_.clear();
  style_formats_.shrink_to_fit();
  defined_.clear();
}

}  // namespace tavok
