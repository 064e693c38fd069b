// Reading the plain decimals that fill spreadsheets (-123.4567) without the
// general floating-point parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavok {

// A decimal of digits with an optional '-' and one optional '.', whose
// digits taken as a whole number are at most 2^53: that number and the power
// of ten dividing it are exact doubles, so one division gives the correctly
// rounded value, the one std::from_chars gives. False for anything else
// (exponents, signs, white space, more digits), which the caller then hands
// to the general parser.
inline bool parse_plain_decimal(std::string_view s, double& out) {
  constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = !s.empty() && s[0] == '-';
  std::size_t i = negative ? 1 : 0;
  std::uint64_t m = 0;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    m = m * 10 + static_cast<unsigned>(s[i++] - '0');
    ++digits;
  }
  std::size_t fraction = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      m = m * 10 + static_cast<unsigned>(s[i++] - '0');
      ++fraction;
    }
  }
  digits += fraction;
  // 19 digits cannot overflow 64 bits.
  if (i != s.size() || digits == 0 || digits > 19) return false;
  if (m > (std::uint64_t{1} << 53) || fraction > 22) return false;
  const double v = static_cast<double>(m) / kPow10[fraction];
  out = negative ? -v : v;
  return true;
}

}  // namespace tavok
