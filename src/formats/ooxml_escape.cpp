#include "formats/ooxml_escape.h"

#include <cstring>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavok {

namespace {

bool is_hex(char c) {
  return hex_digit_value(c) >= 0;
}

// The escape that the text at `i` needs, or none. The writer escapes
// control characters itself, but a reader decodes every "_xHHHH_" as an
// escaped character, a C string would end at a NUL, and U+FFFE and U+FFFF
// are not allowed in XML at all.
std::string_view needed_escape(std::string_view text, std::size_t i) {
  switch (text[i]) {
    case '\0':
      return "_x0000_";
    case '_':
      if (i + 6 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3]) &&
          is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_') {
        return "_x005F_";  // the "_" itself; "x0041_" follows as it stands
      }
      return {};
    case '\xEF':
      if (i + 2 < text.size() && text[i + 1] == '\xBF') {
        if (text[i + 2] == '\xBE') return "_xFFFE_";
        if (text[i + 2] == '\xBF') return "_xFFFF_";
      }
      return {};
    default:
      return {};
  }
}

}  // namespace

int ooxml_escape_at(std::string_view s, std::size_t i) {
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
  int v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    int d = hex_digit_value(s[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

void append_ooxml_unescaped(std::string& out, std::string_view s) {
  if (!std::memchr(s.data(), '_', s.size())) {
    out.append(s);
    return;
  }
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t u = s.find('_', i);
    if (u == std::string_view::npos) {
      out.append(s.substr(i));
      return;
    }
    out.append(s.substr(i, u - i));
    int v = ooxml_escape_at(s, u);
    if (v < 0) {
      out += '_';
      i = u + 1;
      continue;
    }
    if (v >= 0xD800 && v <= 0xDBFF) {
      int lo = ooxml_escape_at(s, u + 7);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        utf8_append(out, static_cast<char32_t>(0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00)));
        i = u + 14;
        continue;
      }
      out.append(s.substr(u, 7));
      i = u + 7;
      continue;
    }
    if (v >= 0xDC00 && v <= 0xDFFF) {
      out.append(s.substr(u, 7));
    } else {
      utf8_append(out, static_cast<char32_t>(v));
    }
    i = u + 7;
  }
}

bool escape_ooxml_text(std::string_view text, std::string& out) {
  std::size_t first = 0;
  while (first < text.size() && needed_escape(text, first).empty()) ++first;
  if (first == text.size()) return false;
  out.assign(text.substr(0, first));
  for (std::size_t i = first; i < text.size(); ++i) {
    std::string_view esc = needed_escape(text, i);
    if (esc.empty()) {
      out += text[i];
      continue;
    }
    out += esc;
    if (esc != "_x005F_" && text[i] != '\0') i += 2;  // the rest of U+FFFE or U+FFFF
  }
  return true;
}

}  // namespace tavok
