#include "json/json_read.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavok {

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

constexpr int kEnd = -1;

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// A number as read: unsigned, negative integer or double.
struct Number {
  enum class Form { U64, I64, F64 } form = Form::U64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

// What the scan of a number literal found, for its conversion.
struct NumberScan {
  std::uint64_t significand = 0;
  bool fits = true;      // the integer digits fit in u64
  bool nonzero = false;  // some digit is not zero
  bool integer = true;   // no fraction and no exponent
  bool zero = false;     // an exponent too long makes the value zero
};

std::string plain_float_text(double d) {
  std::string out;
  append_plain_double(out, d);
  return out;
}

std::string number_found_text(const Number& n) {
  switch (n.form) {
    case Number::Form::U64:
      return "integer `" + std::to_string(n.u) + "`";
    case Number::Form::I64:
      return "integer `" + std::to_string(n.i) + "`";
    case Number::Form::F64:
      break;
  }
  return "floating point `" + plain_float_text(n.d) + "`";
}

// A found string, quoted, with quotation marks, backslashes and control
// characters escaped so that the message stays on one line.
std::string string_found_text(std::string_view s) {
  const char* kHex = kLowerHexDigits;
  std::string out = "string \"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    unsigned code = c;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      code = (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) | 0x80u;  // U+0080..U+009F
    } else if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    if (code >= 0x80) ++i;
    out += "\\u{";
    if (code >= 16) out += kHex[code >> 4];
    out += kHex[code & 15];
    out += '}';
  }
  out += '"';
  return out;
}

}  // namespace

// The reader's internals: scanning, scalars, error recording.
struct JsonReaderAccess {
  static bool error_at(JsonReader& r, std::size_t offset, std::string_view description) {
    if (r.failed_) return false;
    r.failed_ = true;
    std::string_view before = r.text_.substr(0, offset);
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    r.error_.assign(description);
    r.error_ += " at line ";
    r.error_ += std::to_string(line);
    r.error_ += " column ";
    r.error_ += std::to_string(offset - line_start);
    return false;
  }

  // An error detected after consuming everything up to the current point.
  static bool err(JsonReader& r, std::string_view d) { return error_at(r, r.pos_, d); }
  // An error at the byte just looked at, which counts as consumed.
  static bool peek_err(JsonReader& r, std::string_view d) {
    return error_at(r, std::min(r.text_.size(), r.pos_ + 1), d);
  }

  // Skips whitespace; the next byte, or kEnd.
  static int peek_ws(JsonReader& r) {
    const std::size_t n = r.text_.size();
    while (r.pos_ < n) {
      char c = r.text_[r.pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++r.pos_;
    }
    return kEnd;
  }

  static int peek(const JsonReader& r) {
    return r.pos_ < r.text_.size() ? static_cast<unsigned char>(r.text_[r.pos_]) : kEnd;
  }

  // The rest of true, false or null after its first letter.
  static bool ident(JsonReader& r, std::string_view rest) {
    for (char expected : rest) {
      if (r.pos_ >= r.text_.size()) return err(r, kEofValue);
      if (r.text_[r.pos_++] != expected) return err(r, kExpectedIdent);
    }
    return true;
  }

  // Four hexadecimal digits: a byte that is not one is an invalid escape,
  // even when fewer than four bytes are left; running out of input first
  // ends the string.
  static bool hex4(JsonReader& r, unsigned& value) {
    value = 0;
    for (int k = 0; k < 4; ++k) {
      if (r.pos_ >= r.text_.size()) return err(r, kEofString);
      int h = hex_digit_value(r.text_[r.pos_++]);
      if (h < 0) return err(r, kInvalidEscape);
      value = value << 4 | static_cast<unsigned>(h);
    }
    return true;
  }

  // A string's contents after its opening quotation mark, through its
  // closing one. With Store false the text is only checked (escapes for
  // their form, not for pairing of surrogates), as for a skipped value.
  template <bool Store>
  static bool string_body(JsonReader& r, std::string* out) {
    const char* data = r.text_.data();
    const std::size_t n = r.text_.size();
    std::size_t start = r.pos_;
    for (;;) {
      std::size_t p = r.pos_;
      while (p < n) {
        auto c = static_cast<unsigned char>(data[p]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++p;
      }
      r.pos_ = p;
      if (p == n) return err(r, kEofString);
      char c = data[p];
      if (c == '"') {
        if constexpr (Store) out->append(data + start, p - start);
        r.pos_ = p + 1;
        return true;
      }
      if (c != '\\') {
        r.pos_ = p + 1;
        return err(r, kControlCharacter);
      }
      if constexpr (Store) out->append(data + start, p - start);
      r.pos_ = p + 1;
      if (!escape<Store>(r, out)) return false;
      start = r.pos_;
    }
  }

  template <bool Store>
  static bool escape(JsonReader& r, std::string* out) {
    if (r.pos_ >= r.text_.size()) return err(r, kEofString);
    char c = r.text_[r.pos_++];
    char plain;
    switch (c) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        unsigned unit = 0;
        if (!hex4(r, unit)) return false;
        if constexpr (!Store) return true;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return err(r, kLoneLeadingSurrogate);
        char32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          // A leading surrogate must be followed by an escaped trailing one;
          // anything else after it leaves it alone, whatever comes instead.
          for (char want : {'\\', 'u'}) {
            if (r.pos_ >= r.text_.size()) return err(r, kEofString);
            if (r.text_[r.pos_++] != want) return err(r, kLoneLeadingSurrogate);
          }
          unsigned trail = 0;
          if (!hex4(r, trail)) return false;
          if (trail < 0xDC00 || trail > 0xDFFF) return err(r, kLoneLeadingSurrogate);
          code = 0x10000 + ((unit - 0xD800) << 10 | (trail - 0xDC00));
        }
        utf8_append(*out, code);
        return true;
      }
      default:
        return err(r, kInvalidEscape);
    }
    if constexpr (Store) out->push_back(plain);
    return true;
  }

  // A number from its first digit (after a '-' already consumed when
  // negative). With Convert false only the form is checked, as for a
  // skipped value, and `out` is left alone.
  template <bool Convert>
  static bool number(JsonReader& r, bool negative, Number& out) {
    const std::size_t literal_start = negative ? r.pos_ - 1 : r.pos_;
    NumberScan scan;
    if (!integer_part(r, scan) || !fraction_part(r, scan)) return false;
    int e = peek(r);
    if ((e == 'e' || e == 'E') && !exponent_part<Convert>(r, scan)) return false;
    if constexpr (Convert) {
      if (scan.zero || !scan.integer || !scan.fits || !integer_value(negative, scan, out)) {
        return double_value(r, negative, literal_start, scan, out);
      }
    }
    return true;
  }

  // The integer digits: a lone zero, or a nonzero digit and more.
  static bool integer_part(JsonReader& r, NumberScan& scan) {
    const std::string_view t = r.text_;
    // A number cut short by the end of the input is an invalid number too.
    if (r.pos_ >= t.size()) return err(r, kInvalidNumber);
    char first = t[r.pos_++];
    if (first == '0') {
      if (is_digit(peek(r))) return peek_err(r, kInvalidNumber);
      return true;
    }
    if (first < '1' || first > '9') return err(r, kInvalidNumber);
    std::uint64_t significand = static_cast<std::uint64_t>(first - '0');
    bool fits = true;
    while (r.pos_ < t.size() && is_digit(t[r.pos_])) {
      auto digit = static_cast<std::uint64_t>(t[r.pos_] - '0');
      if (fits && significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        fits = false;
      }
      if (fits) significand = significand * 10 + digit;
      ++r.pos_;
    }
    scan.significand = significand;
    scan.fits = fits;
    scan.nonzero = true;
    return true;
  }

  // A '.' and its digits, when there is one.
  static bool fraction_part(JsonReader& r, NumberScan& scan) {
    if (peek(r) != '.') return true;
    const std::string_view t = r.text_;
    scan.integer = false;
    ++r.pos_;
    std::size_t digits_start = r.pos_;
    while (r.pos_ < t.size() && is_digit(t[r.pos_])) {
      if (t[r.pos_] != '0') scan.nonzero = true;
      ++r.pos_;
    }
    if (r.pos_ == digits_start) return peek_err(r, kInvalidNumber);
    return true;
  }

  // An exponent from its 'e' or 'E': a sign, then digits.
  template <bool Convert>
  static bool exponent_part(JsonReader& r, NumberScan& scan) {
    const std::string_view t = r.text_;
    scan.integer = false;
    ++r.pos_;
    bool negative_exp = false;
    if (peek(r) == '+' || peek(r) == '-') negative_exp = t[r.pos_++] == '-';
    if (r.pos_ >= t.size()) return err(r, kInvalidNumber);
    char c = t[r.pos_++];
    if (!is_digit(c)) return err(r, kInvalidNumber);
    std::int64_t exp = c - '0';
    while (r.pos_ < t.size() && is_digit(t[r.pos_])) {
      exp = exp * 10 + (t[r.pos_++] - '0');
      if (exp > std::numeric_limits<std::int32_t>::max()) {
        // An exponent this long: infinite unless the digits are all zero
        // or it is negative, when the value is zero.
        if (scan.nonzero && !negative_exp) {
          if constexpr (Convert) return err(r, kNumberOutOfRange);
        }
        while (r.pos_ < t.size() && is_digit(t[r.pos_])) ++r.pos_;
        scan.zero = true;
        return true;
      }
    }
    return true;
  }

  // An integer literal whose digits fit: false for the few (a negative one
  // beyond i64, and -0) that are read as a double instead.
  static bool integer_value(bool negative, const NumberScan& scan, Number& out) {
    const std::uint64_t significand = scan.significand;
    if (!negative) {
      out.form = Number::Form::U64;
      out.u = significand;
      return true;
    }
    if (significand != 0 && significand <= std::uint64_t{1} << 63) {
      out.form = Number::Form::I64;
      out.i = static_cast<std::int64_t>(0 - significand);
      return true;
    }
    return false;
  }

  // Everything else is the nearest double of the literal.
  static bool double_value(JsonReader& r, bool negative, std::size_t literal_start,
                           const NumberScan& scan, Number& out) {
    out.form = Number::Form::F64;
    if (scan.zero || (scan.integer && scan.significand == 0)) {  // the integer -0
      out.d = negative ? -0.0 : 0.0;
      return true;
    }
    const char* b = r.text_.data() + literal_start;
    const char* end = r.text_.data() + r.pos_;
    auto res = std::from_chars(b, end, out.d, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range || res.ptr != end) {
      // Beyond the double range either way: strtod tells overflow (infinite)
      // from underflow (zero or subnormal, which is the nearest double).
      std::string copy(b, end);
      out.d = std::strtod(copy.c_str(), nullptr);
      if (std::isinf(out.d)) return err(r, kNumberOutOfRange);
    }
    return true;
  }

  // The value at the current byte `c` is of the wrong kind: reads a scalar
  // (its own syntax errors come first) and reports what was found.
  static bool invalid_type(JsonReader& r, int c, std::string_view expected) {
    std::string found;
    switch (c) {
      case 'n':
        ++r.pos_;
        if (!ident(r, "ull")) return false;
        found = "null";
        break;
      case 't':
        ++r.pos_;
        if (!ident(r, "rue")) return false;
        found = "boolean `true`";
        break;
      case 'f':
        ++r.pos_;
        if (!ident(r, "alse")) return false;
        found = "boolean `false`";
        break;
      case '"': {
        ++r.pos_;
        std::string s;
        if (!string_body<true>(r, &s)) return false;
        found = string_found_text(s);
        break;
      }
      case '[':
        found = "sequence";
        break;
      case '{':
        found = "map";
        break;
      default: {
        bool negative = c == '-';
        if (!negative && !is_digit(c)) return peek_err(r, kExpectedValue);
        if (negative) ++r.pos_;
        Number n;
        if (!number<true>(r, negative, n)) return false;
        found = number_found_text(n);
      }
    }
    std::string message = "invalid type: ";
    message += found;
    message += ", expected ";
    message += expected;
    return err(r, message);
  }

  static bool enter_level(JsonReader& r) {
    if (--r.remaining_depth_ == 0) return peek_err(r, kRecursionLimit);
    ++r.pos_;
    return true;
  }

  // After ',' inside an object: the next key's opening quotation mark.
  static bool key_after_comma(JsonReader& r) {
    int c = peek_ws(r);
    if (c == '"') return true;
    if (c == '}') return peek_err(r, kTrailingComma);
    if (c == kEnd) return peek_err(r, kEofValue);
    return peek_err(r, kKeyMustBeString);
  }

  // A key of a skipped object, through its ':'.
  static bool skip_key(JsonReader& r) {
    ++r.pos_;
    return string_body<false>(r, nullptr) && r.member_colon();
  }

  static bool scalar(JsonReader& r, int c, JsonAny& out);
  // The phases of skip_value.
  static bool skip_one(JsonReader& r, bool& opened);
  static bool skip_open(JsonReader& r, char bracket, bool& opened);
  static bool skip_after_value(JsonReader& r, bool& done);
  static bool value(JsonReader& r, JsonValue& out);
};

using A = JsonReaderAccess;

bool JsonReader::open_record(std::string_view expected, Open& shape) {
  int c = A::peek_ws(*this);
  if (c == kEnd) return A::peek_err(*this, kEofValue);
  if (c == '[' || c == '{') {
    shape = c == '[' ? Open::Array : Open::Object;
    return A::enter_level(*this);
  }
  return A::invalid_type(*this, c, expected);
}

bool JsonReader::open_sequence(std::string_view expected) {
  int c = A::peek_ws(*this);
  if (c == kEnd) return A::peek_err(*this, kEofValue);
  if (c == '[') return A::enter_level(*this);
  return A::invalid_type(*this, c, expected);
}

bool JsonReader::next_element(bool& first, bool& has) {
  int c = A::peek_ws(*this);
  if (c == kEnd) return A::peek_err(*this, kEofList);
  if (c == ']') {
    has = false;
    return true;
  }
  has = true;
  if (first) {
    first = false;
    return true;
  }
  if (c != ',') return A::peek_err(*this, kExpectedListCommaOrEnd);
  ++pos_;
  c = A::peek_ws(*this);
  if (c == ']') return A::peek_err(*this, kTrailingComma);
  if (c == kEnd) return A::peek_err(*this, kEofValue);
  return true;
}

bool JsonReader::next_key(bool& first, bool& has, std::string& key) {
  int c = A::peek_ws(*this);
  if (c == kEnd) return A::peek_err(*this, kEofObject);
  if (c == '}') {
    has = false;
    return true;
  }
  has = true;
  if (first) {
    first = false;
    if (c != '"') return A::peek_err(*this, kKeyMustBeString);
  } else {
    if (c != ',') return A::peek_err(*this, kExpectedObjectCommaOrEnd);
    ++pos_;
    if (!A::key_after_comma(*this)) return false;
  }
  ++pos_;
  key.clear();
  return A::string_body<true>(*this, &key);
}

bool JsonReader::member_colon() {
  int c = A::peek_ws(*this);
  if (c == ':') {
    ++pos_;
    return true;
  }
  return A::peek_err(*this, c == kEnd ? kEofObject : kExpectedColon);
}

bool JsonReader::close_array() {
  int c = A::peek_ws(*this);
  if (c == ']') {
    ++pos_;
    return true;
  }
  if (c == kEnd) return A::peek_err(*this, kEofList);
  if (c == ',') {
    // More elements than the record has fields.
    ++pos_;
    int next = A::peek_ws(*this);
    if (next == ']') return A::peek_err(*this, kTrailingComma);
    return A::peek_err(*this, next == kEnd ? kEofValue : kTrailingCharacters);
  }
  return A::peek_err(*this, kTrailingCharacters);
}

bool JsonReader::close_object() {
  int c = A::peek_ws(*this);
  if (c == '}') {
    ++pos_;
    return true;
  }
  if (c == kEnd) return A::peek_err(*this, kEofObject);
  return A::peek_err(*this, c == ',' ? kTrailingComma : kTrailingCharacters);
}

bool JsonReader::read_string(std::string& out) {
  int c = A::peek_ws(*this);
  if (c == kEnd) return A::peek_err(*this, kEofValue);
  if (c != '"') return A::invalid_type(*this, c, "a string");
  ++pos_;
  out.clear();
  return A::string_body<true>(*this, &out);
}

bool JsonReader::read_string_view(std::string_view& out) {
  int c = A::peek_ws(*this);
  if (c == kEnd) return A::peek_err(*this, kEofValue);
  if (c != '"') return A::invalid_type(*this, c, "a string");
  const std::size_t start = ++pos_;
  std::size_t p = start;
  while (p < text_.size()) {
    auto b = static_cast<unsigned char>(text_[p]);
    if (b == '"' || b == '\\' || b < 0x20) break;
    ++p;
  }
  if (p < text_.size() && text_[p] == '"') {
    out = text_.substr(start, p - start);
    pos_ = p + 1;
    return true;
  }
  // Escapes, a control character or the end: the general reader decodes or
  // reports it.
  if (text_store_ == nullptr) return A::err(*this, "escaped string without a text store");
  std::string& decoded = text_store_->emplace_back();
  if (!A::string_body<true>(*this, &decoded)) return false;
  out = decoded;
  return true;
}

bool JsonReader::read_bool(bool& out) {
  int c = A::peek_ws(*this);
  if (c == kEnd) return A::peek_err(*this, kEofValue);
  if (c == 't') {
    ++pos_;
    out = true;
    return A::ident(*this, "rue");
  }
  if (c == 'f') {
    ++pos_;
    out = false;
    return A::ident(*this, "alse");
  }
  return A::invalid_type(*this, c, "a boolean");
}

bool JsonReader::read_u64(std::uint64_t& out) {
  int c = A::peek_ws(*this);
  if (c == kEnd) return A::peek_err(*this, kEofValue);
  bool negative = c == '-';
  if (!negative && !is_digit(c)) return A::invalid_type(*this, c, "u64");
  if (negative) ++pos_;
  Number n;
  if (!A::number<true>(*this, negative, n)) return false;
  switch (n.form) {
    case Number::Form::U64:
      out = n.u;
      return true;
    case Number::Form::I64:
      return A::err(*this, "invalid value: " + number_found_text(n) + ", expected u64");
    case Number::Form::F64:
      break;
  }
  return A::err(*this, "invalid type: " + number_found_text(n) + ", expected u64");
}

// A scalar at byte `c` (already looked at, not consumed) into `out`.
bool JsonReaderAccess::scalar(JsonReader& r, int c, JsonAny& out) {
  switch (c) {
    case kEnd:
      return peek_err(r, kEofValue);
    case 'n':
      ++r.pos_;
      out.kind = JsonAny::Kind::Null;
      return ident(r, "ull");
    case 't':
      ++r.pos_;
      out.kind = JsonAny::Kind::Boolean;
      out.boolean = true;
      return ident(r, "rue");
    case 'f':
      ++r.pos_;
      out.kind = JsonAny::Kind::Boolean;
      out.boolean = false;
      return ident(r, "alse");
    case '"':
      ++r.pos_;
      out.kind = JsonAny::Kind::String;
      out.text.clear();
      return string_body<true>(r, &out.text);
    default: {
      bool negative = c == '-';
      if (!negative && !is_digit(c)) return peek_err(r, kExpectedValue);
      if (negative) ++r.pos_;
      Number n;
      if (!number<true>(r, negative, n)) return false;
      switch (n.form) {
        case Number::Form::U64:
          out.kind = JsonAny::Kind::U64;
          out.u = n.u;
          break;
        case Number::Form::I64:
          out.kind = JsonAny::Kind::I64;
          out.i = n.i;
          break;
        case Number::Form::F64:
          out.kind = JsonAny::Kind::F64;
          out.d = n.d;
          break;
      }
      return true;
    }
  }
}

bool JsonReaderAccess::value(JsonReader& r, JsonValue& out) {
  int c = peek_ws(r);
  switch (c) {
    case '"': {
      ++r.pos_;
      out = JsonValue(std::string());
      return string_body<true>(r, &out.as_string());
    }
    case '[': {
      if (!enter_level(r)) return false;
      JsonValue::Array items;
      bool first = true;
      for (;;) {
        bool has = false;
        if (!r.next_element(first, has)) return false;
        if (!has) break;
        items.emplace_back();
        if (!value(r, items.back())) return false;
      }
      r.leave_level();
      if (!r.close_array()) return false;
      out = JsonValue(std::move(items));
      return true;
    }
    case '{': {
      if (!enter_level(r)) return false;
      JsonValue::Object members;
      bool first = true;
      for (;;) {
        bool has = false;
        std::string key;
        if (!r.next_key(first, has, key)) return false;
        if (!has) break;
        if (!r.member_colon()) return false;
        members.emplace_back(std::move(key), JsonValue());
        if (!value(r, members.back().second)) return false;
      }
      r.leave_level();
      if (!r.close_object()) return false;
      out = JsonValue(std::move(members));  // sorted; a repeated key keeps the last
      return true;
    }
    default: {
      JsonAny s;
      if (!scalar(r, c, s)) return false;
      switch (s.kind) {
        case JsonAny::Kind::Boolean:
          out = JsonValue(s.boolean);
          break;
        case JsonAny::Kind::U64:
          out = JsonValue(s.u);
          break;
        case JsonAny::Kind::I64:
          out = JsonValue(s.i);
          break;
        case JsonAny::Kind::F64:
          out = JsonValue(s.d);
          break;
        default:
          out = JsonValue();
          break;
      }
      return true;
    }
  }
}

bool JsonReader::read_any(JsonAny& out) {
  int c = A::peek_ws(*this);
  if (c == '[' || c == '{') {
    out.kind = JsonAny::Kind::Tree;
    return A::value(*this, out.tree);
  }
  return A::scalar(*this, c, out);
}

bool JsonReader::read_value(JsonValue& out) {
  return A::value(*this, out);
}

// A value nested to any depth is skipped with an explicit stack of the open
// brackets, never by recursion.
bool JsonReader::skip_value() {
  skip_stack_.clear();
  for (;;) {
    bool opened = false;
    if (!A::skip_one(*this, opened)) return false;
    if (opened) continue;
    bool done = false;
    if (!A::skip_after_value(*this, done)) return false;
    if (done) return true;
  }
}

// The value expected here: a scalar is skipped whole; a bracket is opened,
// and `opened` set unless it closes at once.
bool JsonReaderAccess::skip_one(JsonReader& r, bool& opened) {
  int c = peek_ws(r);
  switch (c) {
    case kEnd:
      return peek_err(r, kEofValue);
    case 'n':
      ++r.pos_;
      return ident(r, "ull");
    case 't':
      ++r.pos_;
      return ident(r, "rue");
    case 'f':
      ++r.pos_;
      return ident(r, "alse");
    case '"':
      ++r.pos_;
      return string_body<false>(r, nullptr);
    case '[':
    case '{':
      return skip_open(r, static_cast<char>(c), opened);
    default: {
      bool negative = c == '-';
      if (!negative && !is_digit(c)) return peek_err(r, kExpectedValue);
      if (negative) ++r.pos_;
      Number unused;
      return number<false>(r, negative, unused);
    }
  }
}

// An opening bracket, through an object's first key and its ':'.
bool JsonReaderAccess::skip_open(JsonReader& r, char bracket, bool& opened) {
  ++r.pos_;
  r.skip_stack_.push_back(bracket);
  int next = peek_ws(r);
  const bool list = bracket == '[';
  if (next == kEnd) return peek_err(r, list ? kEofList : kEofObject);
  if (next == (list ? ']' : '}')) {
    ++r.pos_;
    r.skip_stack_.pop_back();
    return true;
  }
  if (!list) {
    if (next != '"') return peek_err(r, kKeyMustBeString);
    if (!skip_key(r)) return false;
  }
  opened = true;
  return true;
}

// After a value: closes the brackets that end here, then steps past the ','
// (and an object's next key) before the next value; `done` once the
// outermost value has ended.
bool JsonReaderAccess::skip_after_value(JsonReader& r, bool& done) {
  for (;;) {
    if (r.skip_stack_.empty()) {
      done = true;
      return true;
    }
    char frame = r.skip_stack_.back();
    int next = peek_ws(r);
    char close = frame == '[' ? ']' : '}';
    if (next == close) {
      ++r.pos_;
      r.skip_stack_.pop_back();
      continue;
    }
    if (next == kEnd) return peek_err(r, frame == '[' ? kEofList : kEofObject);
    if (next != ',') {
      return peek_err(r, frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
    }
    ++r.pos_;
    if (frame == '[') {
      next = peek_ws(r);
      if (next == ']') return peek_err(r, kTrailingComma);
      if (next == kEnd) return peek_err(r, kEofValue);
      return true;
    }
    return key_after_comma(r) && skip_key(r);
  }
}

bool JsonReader::fail_duplicate_field(std::string_view key) {
  A::peek_ws(*this);
  std::string message = "duplicate field `";
  message += key;
  message += '`';
  return A::err(*this, message);
}

bool JsonReader::fail_missing_field(std::string_view key) {
  std::string message = "missing field `";
  message += key;
  message += '`';
  return A::err(*this, message);
}

bool JsonReader::fail_invalid_length(std::size_t found, std::string_view length_text) {
  std::string message = "invalid length ";
  message += std::to_string(found);
  message += ", expected ";
  message += length_text;
  return A::err(*this, message);
}

bool JsonReader::finish() {
  if (A::peek_ws(*this) == kEnd) return true;
  return A::peek_err(*this, kTrailingCharacters);
}

Result<JsonValue> parse_json_value(std::string_view text) {
  return from_json_text<JsonValue>(text);
}

}  // namespace tavok
