// Small scanners shared by the block and inline parsers: character classes,
// link labels, destinations and titles, HTML tags, character references.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tavok::md {

inline bool is_space_tab(char c) {
  return c == ' ' || c == '\t';
}
inline bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_alpha(char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool is_ascii_alnum(char c) {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
bool is_ascii_punct(char c);
// Space, tab, line feed, vertical tab, form feed, carriage return.
inline bool is_ascii_whitespace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
// Space, tab and the line-ending characters: what blank lines, the trimming
// of paragraphs, headings and labels, and the gap after a list marker are
// made of. A vertical tab or form feed is an ordinary character there.
inline bool is_blank_char(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first position at or after `from` in s whose byte is one of Bytes, or
// s.size(). Sixteen bytes at a time, the last ones by a load that ends at
// the end of s: prose, code and table cells are runs of bytes that mean
// nothing to the parser or the HTML writer.
template <char... Bytes>
std::size_t find_any_of(std::string_view s, std::size_t from) {
  const std::size_t n = s.size();
  if (std::endian::native != std::endian::little || n < 16) {
    for (std::size_t i = from; i < n; ++i) {
      if (((s[i] == Bytes) || ...)) return i;
    }
    return n;
  }
  // One bit in every byte of the two halves of the 16 bytes at p that
  // holds one of Bytes.
  auto hits = [](const char* p, std::uint64_t& lo, std::uint64_t& hi) {
    using Vec = unsigned char __attribute__((vector_size(16)));
    Vec v;
    std::memcpy(&v, p, 16);
    auto hit = ((v == static_cast<unsigned char>(Bytes)) | ...);
    std::uint64_t halves[2];
    std::memcpy(halves, &hit, 16);
    lo = halves[0];
    hi = halves[1];
  };
  auto first = [](std::uint64_t lo, std::uint64_t hi) -> std::size_t {
    if (lo != 0) return static_cast<std::size_t>(std::countr_zero(lo) / 8);
    if (hi != 0) return 8 + static_cast<std::size_t>(std::countr_zero(hi) / 8);
    return 16;
  };
  std::uint64_t lo, hi;
  std::size_t i = from;
  for (; i + 16 <= n; i += 16) {
    hits(s.data() + i, lo, hi);
    std::size_t k = first(lo, hi);
    if (k < 16) return i + k;
  }
  if (i >= n) return n;
  // The last 16 bytes, without the ones before i, which were looked at.
  const std::size_t base = n - 16, seen = i - base;
  hits(s.data() + base, lo, hi);
  if (seen >= 8) {
    lo = 0;
    hi &= ~std::uint64_t{0} << ((seen - 8) * 8);
  } else {
    lo &= ~std::uint64_t{0} << (seen * 8);
  }
  return std::min(n, base + first(lo, hi));
}

// Unicode whitespace (Zs, tab, LF, FF, CR) and punctuation (P or S
// categories) for the delimiter-run rules.
bool is_unicode_whitespace(char32_t c);
bool is_unicode_punctuation(char32_t c);
// The scalar value before `pos` in valid UTF-8, or '\n' at the start.
char32_t previous_char(std::string_view s, std::size_t pos);
// The scalar value at `pos`, or '\n' at the end.
char32_t char_at(std::string_view s, std::size_t pos);

// A link label as it is matched: surrounding whitespace removed, inner runs
// of whitespace collapsed to one space, Unicode case folded.
std::string normalize_label(std::string_view label);

// Appends `s` with backslash escapes and character references resolved.
void append_unescaped(std::string& out, std::string_view s);

// A character reference at s[pos] ('&'): appends its text, advances pos past
// it and returns true; returns false when there is none.
bool decode_entity(std::string_view s, std::size_t& pos, std::string& out);

// Link label "[...]" at s[pos]: on success returns true, sets `end` past the
// closing bracket and `inner` to the text between the brackets.
bool scan_link_label(std::string_view s, std::size_t pos, std::size_t& end,
                     std::string_view& inner);
// Link destination at s[pos]; sets `end` and the destination's raw text.
bool scan_link_destination(std::string_view s, std::size_t pos, std::size_t& end,
                           std::string_view& raw);
// Link title at s[pos] in quotes or parentheses; sets `end` past the closing
// character and the raw text inside.
bool scan_link_title(std::string_view s, std::size_t pos, std::size_t& end, std::string_view& raw);

// Whole HTML constructs at s[pos] ('<'); each returns the end offset, or 0.
std::size_t scan_open_tag(std::string_view s, std::size_t pos);
std::size_t scan_closing_tag(std::string_view s, std::size_t pos);

// Calls `cell(begin, end)` with the offsets in a table row of each cell's raw
// text, between its pipes and without the whitespace around it, and returns
// the number of cells. A pipe before the first cell and one after the last
// are optional; an escaped pipe belongs to its cell. A row that is nothing
// but one pipe has no cells at all, so it cannot be a table row.
template <class F>
std::size_t for_each_cell(std::string_view row, F&& cell) {
  std::size_t b = 0, e = row.size();
  while (b < e && is_space_tab(row[b])) ++b;
  while (e > b && is_space_tab(row[e - 1])) --e;
  bool leading_pipe = b < e && row[b] == '|';
  if (leading_pipe) ++b;
  auto trimmed = [&](std::size_t s, std::size_t t) {
    while (s < t && is_space_tab(row[s])) ++s;
    while (t > s && is_space_tab(row[t - 1])) --t;
    cell(s, t);
  };
  std::size_t cells = 0, start = b;
  const std::string_view body = row.substr(0, e);
  for (std::size_t p = find_any_of<'\\', '|'>(body, b); p < e;
       p = find_any_of<'\\', '|'>(body, p + 1)) {
    if (row[p] == '\\') {
      ++p;  // the escaped byte belongs to the cell
    } else {
      trimmed(start, p);
      ++cells;
      start = p + 1;
    }
  }
  if (start < e || (cells == 0 && !(leading_pipe && b == e))) {
    trimmed(start, e);
    ++cells;
  }
  return cells;
}

// Position after spaces, tabs and at most one line ending.
std::size_t skip_spaces_one_newline(std::string_view s, std::size_t pos, bool& saw_newline);

}  // namespace tavok::md
