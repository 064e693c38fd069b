#include "formats/cell_ref.h"

namespace tavok {

bool parse_cell_ref(std::string_view r, std::uint32_t& row, std::uint32_t& col) {
  // Nearly every reference is one to three capitals and up to seven digits.
  // Such a reference is at most ten bytes, so neither run can overflow
  // before its length is checked.
  if (r.size() >= 2 && r.size() <= 10) {
    const char* const begin = r.data();
    const char* const end = begin + r.size();
    const char* p = begin;
    std::uint32_t c = 0, n = 0;
    while (p < end && static_cast<unsigned char>(*p - 'A') < 26)
      c = c * 26 + static_cast<std::uint32_t>(*p++ - 'A') + 1;
    const char* const digits = p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10)
      n = n * 10 + static_cast<std::uint32_t>(*p++ - '0');
    if (p == end && digits > begin && digits - begin <= 3 && end - digits <= 7 && n > 0) {
      row = n - 1;
      col = c - 1;
      return true;
    }
  }
  std::size_t i = 0;
  std::uint64_t c = 0;
  while (i < r.size()) {
    char ch = r[i];
    if (ch == '$') {
      ++i;
      continue;
    }
    int letter = (ch >= 'A' && ch <= 'Z') ? ch - 'A' : (ch >= 'a' && ch <= 'z') ? ch - 'a' : -1;
    if (letter < 0) break;
    c = c * 26 + static_cast<std::uint64_t>(letter) + 1;
    if (c > 0xFFFFFFFFull) return false;
    ++i;
  }
  if (c == 0) return false;
  if (i < r.size() && r[i] == '$') ++i;
  std::uint64_t n = 0;
  std::size_t digits = 0;
  for (; i < r.size(); ++i) {
    char ch = r[i];
    if (ch < '0' || ch > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(ch - '0');
    if (n > 0xFFFFFFFFull) return false;
    ++digits;
  }
  if (digits == 0 || n == 0) return false;
  row = static_cast<std::uint32_t>(n - 1);
  col = static_cast<std::uint32_t>(c - 1);
  return true;
}

std::string column_letters(std::uint64_t column) {
  char buf[16];
  std::size_t at = sizeof buf;
  std::uint64_t c = column;
  do {
    c -= 1;
    buf[--at] = static_cast<char>('A' + c % 26);
    c /= 26;
  } while (c > 0);
  return std::string(buf + at, sizeof buf - at);
}

std::string cell_ref_text(std::uint32_t row, std::uint32_t col) {
  return column_letters(std::uint64_t{col} + 1) + std::to_string(std::uint64_t{row} + 1);
}

}  // namespace tavok
