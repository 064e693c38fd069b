#include "sheet_read/delimited_sheet.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/path.h"
#include "base/unicode.h"
#include "sheet_read/grid.h"

namespace tavok {

namespace {

struct FieldNumber {
  enum class Kind { Text, Integer, Float } kind = Kind::Text;
  std::int64_t integer = 0;
  double number = 0;
  // For a float written as plain decimal digits (no exponent): the trimmed
  // text and where its point would be, so that its JSON form can be taken
  // from the digits themselves.
  std::string_view decimal;
  std::size_t sign = 0, int_digits = 0;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_ascii_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::size_t count_digits(std::string_view t, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < t.size() && is_digit(t[pos + n])) ++n;
  return n;
}

// The field without surrounding white space; most fields have none, and a
// field that begins and ends with a printable ASCII byte is one of them.
std::string_view trimmed(std::string_view field) {
  if (field.empty()) return field;
  auto first = static_cast<unsigned char>(field.front());
  auto last = static_cast<unsigned char>(field.back());
  if (first < 0x80 && last < 0x80 && !is_ascii_space(first) && !is_ascii_space(last)) return field;
  return trim_unicode_white_space(field);
}

// Classifies the field; a float is parsed only when `parse_float` is set or
// its JSON form cannot be taken from the digits as written.
FieldNumber classify_field(std::string_view field, bool parse_float) {
  FieldNumber out;
  const std::string_view t = trimmed(field);
  if (t.empty()) return out;
  const char c0 = t[0];
  if (!is_digit(c0) && c0 != '-' && c0 != '.') return out;    // also a leading "+"
  if (t.size() >= 2 && c0 == '0' && t[1] != '.') return out;  // leading zeros stay text

  const std::size_t sign = c0 == '-' ? 1 : 0;
  const std::size_t int_digits = count_digits(t, sign);
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (int_digits > 0 && sign + int_digits == t.size()) {
    std::int64_t v = 0;
    auto r = std::from_chars(first, last, v);
    if (r.ec == std::errc() && r.ptr == last) {
      out.kind = FieldNumber::Kind::Integer;
      out.integer = v;
      return out;
    }
    // Too large for 64 bits: read as a float below.
  }

  // [-] digits [. digits] [(e|E) [+|-] digits], with digits on at least one
  // side of the point.
  std::size_t pos = sign + int_digits;
  std::size_t frac_digits = 0;
  if (pos < t.size() && t[pos] == '.') {
    frac_digits = count_digits(t, pos + 1);
    pos += 1 + frac_digits;
  }
  if (int_digits + frac_digits == 0) return out;
  bool exponent = false;
  if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
    exponent = true;
    ++pos;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) ++pos;
    const std::size_t exp_digits = count_digits(t, pos);
    if (exp_digits == 0) return out;
    pos += exp_digits;
  }
  if (pos != t.size()) return out;

  out.kind = FieldNumber::Kind::Float;
  if (!exponent && !parse_float) {
    out.decimal = t;
    out.sign = sign;
    out.int_digits = int_digits;
    return out;
  }
  double d = 0;
  auto r = std::from_chars(first, last, d);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow is the nearest double (zero or a subnormal); overflow is
    // infinite. strtod tells the two apart (the process keeps the C locale).
    std::string copy(t);
    d = std::strtod(copy.c_str(), nullptr);
  } else if (r.ec != std::errc() || r.ptr != last) {
    out.kind = FieldNumber::Kind::Text;
    return out;
  }
  if (!std::isfinite(d)) {
    out.kind = FieldNumber::Kind::Text;
    return out;
  }
  out.number = d;
  return out;
}

// The JSON form of a plain decimal (no exponent) straight from its digits,
// when that is the form the shortest round-trip digits of its double take:
// a decimal of at most 15 significant digits is the only decimal of that
// length or shorter that reads as its double, and its first digit must lie
// where plain notation is used (10^-5 to 10^15). False otherwise.
bool append_decimal_as_written(std::string& out, const FieldNumber& n) {
  const std::string_view t = n.decimal;
  const std::string_view int_part = t.substr(n.sign, n.int_digits);
  const std::string_view frac_part =
      n.sign + n.int_digits < t.size() ? t.substr(n.sign + n.int_digits + 1) : std::string_view();
  // Significant digits: from the first non-zero digit to the last one.
  std::size_t k = 0;  // index of the first non-zero digit in int_part + frac_part
  const std::size_t total = int_part.size() + frac_part.size();
  auto digit = [&](std::size_t i) {
    return i < int_part.size() ? int_part[i] : frac_part[i - int_part.size()];
  };
  while (k < total && digit(k) == '0') ++k;
  if (k == total) {
    out += n.sign ? "-0.0" : "0.0";
    return true;
  }
  std::size_t l = total - 1;
  while (digit(l) == '0') --l;
  if (l - k + 1 > 15) return false;
  const long r = static_cast<long>(int_part.size()) - 1 - static_cast<long>(k);
  if (r < -5 || r > 15) return false;
  if (n.sign) out += '-';
  if (r >= 0) {
    out.append(int_part.substr(k));
    out += '.';
    if (l < int_part.size()) {
      out += '0';
    } else {
      out.append(frac_part.substr(0, l - int_part.size() + 1));
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-r - 1), '0');
    const std::size_t fk = k - int_part.size();
    out.append(frac_part.substr(fk, l - k + 1));
  }
  return true;
}

}  // namespace

void append_field_json(std::string& out, std::string_view field) {
  FieldNumber n = classify_field(field, false);
  switch (n.kind) {
    case FieldNumber::Kind::Integer: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, n.integer);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case FieldNumber::Kind::Float:
      if (n.decimal.empty() || !append_decimal_as_written(out, n)) {
        if (!n.decimal.empty()) n = classify_field(field, true);
        if (n.kind == FieldNumber::Kind::Float) {
          append_json_double(out, n.number);
        } else {
          append_json_string(out, field);
        }
      }
      break;
    case FieldNumber::Kind::Text:
      append_json_string(out, field);
      break;
  }
}

JsonValue field_to_json(std::string_view field) {
  FieldNumber n = classify_field(field, true);
  switch (n.kind) {
    case FieldNumber::Kind::Integer:
      return JsonValue(n.integer);
    case FieldNumber::Kind::Float:
      return JsonValue(n.number);
    case FieldNumber::Kind::Text:
      break;
  }
  return JsonValue(field);
}

std::string sheet_name_from_path(std::string_view path) {
  return std::string(path_file_stem(path).value_or(std::string_view()));
}

Result<void> append_delimited_sheet_json(std::string& out, DelimitedReader& reader,
                                         std::string_view path) {
  // The rows are written as text straight away: delimited text has neither
  // nulls nor empty rows, so trimming would change nothing, and a tree of
  // values for 2000 very wide rows would cost many times the text.
  out += "{\"name\":";
  append_json_string(out, sheet_name_from_path(path));
  out += ",\"rows\":[";
  std::size_t stored = 0;
  bool truncated = false;
  DelimitedRecord record;
  for (;;) {
    Result<bool> got = reader.next(record);
    if (!got) return got.failure();
    if (!*got) break;
    if (stored == ROW_LIMIT) {
      truncated = true;
      break;
    }
    if (stored > 0) out += ',';
    out += '[';
    for (std::size_t f = 0; f < record.field_count(); ++f) {
      if (f > 0) out += ',';
      append_field_json(out, record.field(f));
    }
    out += ']';
    ++stored;
  }
  out += truncated ? "],\"truncated\":true}" : "],\"truncated\":false}";
  return {};
}

}  // namespace tavok
