#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "json/json_value.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavok {

namespace {

// Whether `s` holds nothing that JSON escapes (control characters, '"',
// '\\'): then it is copied whole. Nearly every cell text is such a text.
bool needs_no_escape(std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; end - p >= 16; p += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, below), b);
    const __m128i hit =
        _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash)));
    if (_mm_movemask_epi8(hit)) return false;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') return false;
  }
  return true;
}

// Whether any of the eight bytes of `w` needs an escape: a control
// character, a quotation mark or a backslash. Long texts (the HTML of
// Markdown blocks) are mostly bytes that need none, and this skips them
// eight at a time.
bool word_needs_escape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  auto has_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  std::uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;
  return (control | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) != 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  const char* kHex = kLowerHexDigits;
  if (needs_no_escape(s)) {
    const std::size_t at = out.size();
    out.resize(at + s.size() + 2);
    char* d = out.data() + at;
    d[0] = '"';
    if (!s.empty()) std::memcpy(d + 1, s.data(), s.size());
    d[s.size() + 1] = '"';
    return;
  }
  out += '"';
  std::size_t run = 0;  // start of the current stretch copied unchanged
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint64_t word;
    while (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), !word_needs_escape(word))) {
      i += 8;
    }
    if (i >= s.size()) break;
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

std::size_t json_string_size(std::string_view s) {
  std::size_t n = s.size() + 2;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    const bool short_form =
        c == '"' || c == '\\' || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
    n += short_form ? 1 : 5;
  }
  return n;
}

namespace {

// Shortest round-trip digits of a finite, non-zero double, laid out in plain
// decimal notation (with at least one digit after the point) when its decimal
// exponent lies in [min_plain, max_plain], else as d.ddde+X.
void append_double_digits(std::string& out, double d, int min_plain, int max_plain) {
  // The text is laid out on the stack and appended once. Its longest form
  // is the plain one of the smallest exponent, "-0." then 323 zeros and
  // 17 digits.
  char text[400];
  char* p = text;
  // A whole number below 2^53 is its integer digits: its neighbours are at
  // most 2 away, so no shorter digits round-trip, and the shortest form is
  // the integer itself. Most numbers in sheets are such.
  if (max_plain >= 15 && d > -9007199254740992.0 && d < 9007199254740992.0 &&
      static_cast<double>(static_cast<std::int64_t>(d)) == d) {
    p = std::to_chars(p, text + sizeof text, static_cast<std::int64_t>(d)).ptr;
    *p++ = '.';
    *p++ = '0';
    out.append(text, static_cast<std::size_t>(p - text));
    return;
  }
  char buf[64];
  const char* sci = buf;
  const char* const sci_end =
      std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
  const bool negative = *sci == '-';
  if (negative) ++sci;
  const char* e = static_cast<const char*>(std::memchr(sci, 'e', sci_end - sci));
  // The significant digits without the point.
  char digits[32];
  std::size_t ndigits = 0;
  digits[ndigits++] = sci[0];
  for (const char* q = sci + 2; q < e; ++q) digits[ndigits++] = *q;
  const bool exp_negative = e[1] == '-';
  int exp = 0;
  for (const char* q = e + 2; q < sci_end; ++q) exp = exp * 10 + (*q - '0');
  if (exp_negative) exp = -exp;
  auto put = [&p](const char* from, std::size_t n) {
    std::memcpy(p, from, n);
    p += n;
  };
  auto zeros = [&p](std::size_t n) {
    std::memset(p, '0', n);
    p += n;
  };
  if (negative) *p++ = '-';
  if (exp >= min_plain && exp <= max_plain) {
    if (exp < 0) {
      put("0.", 2);
      zeros(static_cast<std::size_t>(-exp - 1));
      put(digits, ndigits);
    } else {
      const auto int_len = static_cast<std::size_t>(exp) + 1;
      if (ndigits <= int_len) {
        put(digits, ndigits);
        zeros(int_len - ndigits);
        put(".0", 2);
      } else {
        put(digits, int_len);
        *p++ = '.';
        put(digits + int_len, ndigits - int_len);
      }
    }
  } else {
    *p++ = digits[0];
    if (ndigits > 1) {
      *p++ = '.';
      put(digits + 1, ndigits - 1);
    }
    put(exp < 0 ? "e-" : "e+", 2);
    p = std::to_chars(p, text + sizeof text, exp < 0 ? -exp : exp).ptr;
  }
  out.append(text, static_cast<std::size_t>(p - text));
}

// Zero and the values JSON cannot hold; false when `d` needs its digits.
bool append_special_double(std::string& out, double d) {
  // JSON has no infinity or not-a-number; the callers turn them into null
  // before they get here, and so does this, should one slip through.
  if (!std::isfinite(d)) {
    out += "null";
    return true;
  }
  if (d == 0) {
    out += std::signbit(d) ? "-0.0" : "0.0";
    return true;
  }
  return false;
}

}  // namespace

void append_json_double(std::string& out, double d) {
  if (!append_special_double(out, d)) append_double_digits(out, d, -5, 15);
}

void append_plain_double(std::string& out, double d) {
  if (!append_special_double(out, d)) append_double_digits(out, d, INT_MIN, INT_MAX);
}

namespace {

void append_value(std::string& out, const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null:
      out += "null";
      break;
    case JsonValue::Kind::Boolean:
      out += v.as_bool() ? "true" : "false";
      break;
    case JsonValue::Kind::Number:
      if (v.is_u64()) {
        out += std::to_string(v.as_u64());
      } else if (v.is_i64()) {
        out += std::to_string(v.as_i64());
      } else {
        append_json_double(out, v.as_double());
      }
      break;
    case JsonValue::Kind::String:
      append_json_string(out, v.as_string());
      break;
    case JsonValue::Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out += ',';
        first = false;
        append_value(out, e);
      }
      out += ']';
      break;
    }
    case JsonValue::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.as_object()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, k);
        out += ':';
        append_value(out, e);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string to_json_text(const JsonValue& value) {
  std::string out;
  append_value(out, value);
  return out;
}

}  // namespace tavok
