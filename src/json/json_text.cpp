#include <array>
#include <bit>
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

// What JSON writes for each byte beyond the byte itself: 1 for the
// two-character escapes (\" \\ \b \t \n \f \r), 5 for the other
// control characters (\u00XX), 0 for every other byte.
constexpr std::array<std::uint8_t, 256> make_escape_extra() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 5;
  for (unsigned char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) t[c] = 1;
  return t;
}
constexpr auto kEscapeExtra = make_escape_extra();

#if defined(__SSE2__)
__m128i control_bytes(__m128i b) {
  return _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1F)), b);
}

__m128i escaped_bytes(__m128i b, __m128i control) {
  return _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')),
                                            _mm_cmpeq_epi8(b, _mm_set1_epi8('\\'))));
}

// One bit for each of the 16 bytes at p that JSON escapes.
unsigned escape_bits(const char* p) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(escaped_bytes(b, control_bytes(b))));
}

// What escaping adds to each of the 16 bytes at p (0, 1 or 5).
__m128i escape_weights(const char* p) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i control = control_bytes(b);
  __m128i weights = _mm_and_si128(escaped_bytes(b, control), _mm_set1_epi8(1));
  if (_mm_movemask_epi8(control) != 0) {
    __m128i named = _mm_cmpeq_epi8(b, _mm_set1_epi8('\b'));
    for (char c : {'\t', '\n', '\f', '\r'}) {
      named = _mm_or_si128(named, _mm_cmpeq_epi8(b, _mm_set1_epi8(c)));
    }
    const __m128i long_form = _mm_andnot_si128(named, control);
    weights = _mm_add_epi8(weights, _mm_and_si128(long_form, _mm_set1_epi8(4)));
  }
  return weights;
}
#endif

// The bytes that escaping adds to `s`: 0 for nearly every cell text, a
// few for the HTML of a Markdown block (its line feeds and quotes).
std::size_t escape_extra(std::string_view s) {
  std::size_t extra = 0, i = 0;
#if defined(__SSE2__)
  // Summed sixteen bytes at a time in two 64-bit lanes.
  __m128i sums = _mm_setzero_si128();
  for (; i + 16 <= s.size(); i += 16) {
    sums = _mm_add_epi64(sums, _mm_sad_epu8(escape_weights(s.data() + i), _mm_setzero_si128()));
  }
  extra += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; i < s.size(); ++i) extra += kEscapeExtra[static_cast<unsigned char>(s[i])];
  return extra;
}

char* write_escape(char* d, unsigned char c) {
  static constexpr char kShort[] = "btn\0fr";  // the letters for bytes 8 to 13
  *d++ = '\\';
  if (c == '"' || c == '\\') {
    *d++ = static_cast<char>(c);
  } else if (kEscapeExtra[c] == 1) {
    *d++ = kShort[c - 8];
  } else {
    std::memcpy(d, "u00", 3);
    d[3] = kLowerHexDigits[c >> 4];
    d[4] = kLowerHexDigits[c & 15];
    d += 5;
  }
  return d;
}

// Writes `s` escaped at d, which has room for it; returns the end.
char* write_escaped(char* d, std::string_view s) {
  const char* p = s.data();
  std::size_t run = 0, i = 0;  // bytes [run, i) are still to be copied
  auto escape_at = [&](std::size_t k) {
    std::memcpy(d, p + run, k - run);
    d = write_escape(d + (k - run), static_cast<unsigned char>(p[k]));
    run = k + 1;
  };
#if defined(__SSE2__)
  for (; i + 16 <= s.size(); i += 16) {
    for (unsigned bits = escape_bits(p + i); bits != 0; bits &= bits - 1) {
      escape_at(i + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  }
#endif
  for (; i < s.size(); ++i) {
    if (kEscapeExtra[static_cast<unsigned char>(p[i])] != 0) escape_at(i);
  }
  std::memcpy(d, p + run, s.size() - run);
  return d + (s.size() - run);
}

}  // namespace

// The text's size is known before it is written, so it is written in place
// (no growth checks on the way): a Markdown block's HTML has an escape every
// few dozen bytes.
void append_json_string(std::string& out, std::string_view s) {
  const std::size_t extra = escape_extra(s);
  const std::size_t at = out.size();
  out.resize(at + s.size() + extra + 2);
  char* d = out.data() + at;
  *d++ = '"';
  if (extra == 0) {
    if (!s.empty()) std::memcpy(d, s.data(), s.size());
    d += s.size();
  } else {
    d = write_escaped(d, s);
  }
  *d = '"';
}

std::size_t json_string_size(std::string_view s) {
  return s.size() + 2 + escape_extra(s);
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
