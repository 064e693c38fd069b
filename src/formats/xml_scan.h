// Byte scanning for the XML readers: finding where a text piece ends, many
// bytes at a time. SSE2 is part of every x86-64 processor; elsewhere a
// plain loop does the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavok {

// What a text piece holds besides plain ASCII.
inline constexpr unsigned kTextSpecial = 1;  // '&' or CR: the piece must be resolved
inline constexpr unsigned kTextHigh = 2;     // a non-ASCII byte: the piece must be validated

// The first '<' in [p, end), or end; ORs into `flags` what the bytes before
// it hold (kTextSpecial, kTextHigh).
[[gnu::always_inline]] inline const char* scan_text(const char* p, const char* end,
                                                    unsigned& flags) {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lt)));
    const unsigned special = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, amp), _mm_cmpeq_epi8(b, cr))));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(b));
    // Only the bytes before the first '<' count.
    const unsigned before = stop ? (stop & -stop) - 1 : 0xFFFFu;
    if (special & before) flags |= kTextSpecial;
    if (high & before) flags |= kTextHigh;
    if (stop) return p + __builtin_ctz(stop);
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '<') return p;
    if (c == '&' || c == '\r') flags |= kTextSpecial;
    if (c >= 0x80) flags |= kTextHigh;
  }
  return end;
}

// The first `c` in [p, end), or end: for short runs such as attribute
// values, where a library call costs more than it saves.
[[gnu::always_inline]] inline const char* scan_for(const char* p, const char* end, char c) {
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi8(c);
  while (end - p >= 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, want)));
    if (hit) return p + __builtin_ctz(hit);
    p += 16;
  }
#endif
  while (p < end && *p != c) ++p;
  return p;
}

// The first occurrence of `needle` (two bytes or more) in [p, end), or end:
// sixteen starting positions at a time are sifted by the needle's first and
// last bytes, which in markup rarely stand at its distance.
inline const char* find_bytes(const char* p, const char* end, std::string_view needle) {
  const std::size_t n = needle.size();
  if (end - p < static_cast<std::ptrdiff_t>(n)) return end;
  const char* const last_start = end - n;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i last = _mm_set1_epi8(needle.back());
  while (last_start - p >= 15) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask) {
      const char* at = p + __builtin_ctz(mask);
      if (std::memcmp(at + 1, needle.data() + 1, n - 2) == 0) return at;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p <= last_start; ++p) {
    if (*p == needle.front() && std::memcmp(p, needle.data(), n) == 0) return p;
  }
  return end;
}

// The end of a name in a tag starting at `p`: the first white space, '>' or
// '/' (or '=' too when `attribute`), or end. Names such as
// "table:table-cell" and "office:value-type" fill an OpenDocument sheet.
[[gnu::always_inline]] inline const char* scan_name_end(const char* p, const char* end,
                                                        bool attribute) {
  const auto ends = [attribute](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/' ||
           (attribute && c == '=');
  };
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(' ');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i eq = _mm_set1_epi8(attribute ? '=' : '>');
  while (end - p >= 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes up to ' ' (unsigned), '>', '/', '=': candidates; a control
    // character other than white space is part of the name, as it would be
    // byte by byte.
    const __m128i small = _mm_cmpeq_epi8(_mm_min_epu8(b, low), b);
    const __m128i hit = _mm_or_si128(_mm_or_si128(small, _mm_cmpeq_epi8(b, gt)),
                                     _mm_or_si128(_mm_cmpeq_epi8(b, slash), _mm_cmpeq_epi8(b, eq)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask) {
      const char* at = p + __builtin_ctz(mask);
      if (ends(*at)) return at;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  while (p < end && !ends(*p)) ++p;
  return p;
}

// Matching the plain form of tags straight in a buffer, for readers that
// read their most frequent elements without events. Each returns false or
// nullptr for anything outside the plain form, which the caller then leaves
// to the pull reader and its checks.
namespace plain_xml {

// Whether the n bytes at a and b are the same: eight at a time, inline,
// for the short names of markup where a library call costs more than the
// comparison.
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, std::size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (; n > 0; --n) {
    if (*a++ != *b++) return false;
  }
  return true;
}

[[gnu::always_inline]] inline const char* skip_space(const char* p, const char* end) {
  while (p < end && is_xml_space(*p)) ++p;
  return p;
}

// Whether `p` starts "</" name ">", exactly; `p` then points past it.
[[gnu::always_inline]] inline bool close_tag_at(const char*& p, const char* end,
                                                std::string_view name) {
  const std::size_t n = name.size();
  if (end - p < static_cast<std::ptrdiff_t>(n) + 3 || p[0] != '<' || p[1] != '/' ||
      p[2 + n] != '>' || !same_bytes(p + 2, name.data(), n))
    return false;
  p += 3 + n;
  return true;
}

// The name of a start tag at `p` ("<" name): empty when `p` holds no "<"
// followed by a name with a byte after it.
[[gnu::always_inline]] inline std::string_view start_tag_name(const char* p, const char* end) {
  if (end - p < 2 || p[0] != '<') return {};
  const char* name = p + 1;
  const char* name_end = scan_name_end(name, end, false);
  if (name_end == end) return {};
  return std::string_view(name, static_cast<std::size_t>(name_end - name));
}

// The rest of a start tag after its name, in the plain form: attributes
// set apart by white space, each name="value" or name='value' with no
// white space around the '=', then '>' or "/>". Calls on_attribute(name,
// raw value) for each; returns the end of the tag and sets `empty`, or
// nullptr for anything else (a namespace declaration, an attribute that the
// tag reader would pass over, the end of the bytes).
template <class OnAttribute>
[[gnu::always_inline]] inline const char* tag_rest(const char* p, const char* end, bool& empty,
                                                   OnAttribute&& on_attribute) {
  for (;;) {
    const char* before = p;
    p = skip_space(p, end);
    if (p >= end) return nullptr;
    if (*p == '>') {
      empty = false;
      return p + 1;
    }
    if (*p == '/') {
      if (end - p < 2 || p[1] != '>') return nullptr;
      empty = true;
      return p + 2;
    }
    if (p == before) return nullptr;  // attributes are set apart by white space
    const char* name = p;
    while (p < end && *p != '=' && !is_xml_space(*p) && *p != '>' && *p != '/' && *p != '<') ++p;
    if (end - p < 2 || *p != '=' || p == name) return nullptr;
    const std::size_t name_len = static_cast<std::size_t>(p - name);
    if (name_len >= 5 && std::memcmp(name, "xmlns", 5) == 0) return nullptr;
    const char q = p[1];
    if (q != '"' && q != '\'') return nullptr;
    const char* value = p + 2;
    const char* close = scan_for(value, end, q);
    if (close == end) return nullptr;
    on_attribute(std::string_view(name, name_len),
                 std::string_view(value, static_cast<std::size_t>(close - value)));
    p = close + 1;
  }
}

}  // namespace plain_xml

}  // namespace tavok
