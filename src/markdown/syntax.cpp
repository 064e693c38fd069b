#include "markdown/syntax.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/utf8.h"

namespace tavok::md {
namespace {

// Arrays, not pointers: a table of pointers would be relocated by the
// loader on every start of the program, which costs more than the table.
struct Entity {
  char name[32];  // the longest name has 31 characters
  char text[8];   // at most two characters, six bytes of UTF-8
};

const Entity kEntities[] = {
#include "markdown/entity_table.inc"
};

bool is_attr_name_start(char c) {
  return is_ascii_alpha(c) || c == '_' || c == ':';
}
bool is_attr_name_char(char c) {
  return is_ascii_alnum(c) || c == '_' || c == '.' || c == ':' || c == '-';
}

std::size_t skip_ws(std::string_view s, std::size_t p) {
  while (p < s.size() && is_ascii_whitespace(s[p])) ++p;
  return p;
}

// Tag name at s[p]: an ASCII letter, then letters, digits and hyphens.
std::size_t scan_tag_name(std::string_view s, std::size_t p) {
  if (p >= s.size() || !is_ascii_alpha(s[p])) return 0;
  ++p;
  while (p < s.size() && (is_ascii_alnum(s[p]) || s[p] == '-')) ++p;
  return p;
}

}  // namespace

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

bool is_unicode_whitespace(char32_t c) {
  if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

bool is_unicode_punctuation(char32_t c) {
  if (c < 0x80) return is_ascii_punct(static_cast<char>(c));
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat >= UTF8PROC_CATEGORY_PC && cat <= UTF8PROC_CATEGORY_SO;
}

char32_t previous_char(std::string_view s, std::size_t pos) {
  if (pos == 0) return '\n';
  std::size_t p = pos - 1;
  while (p > 0 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80 && pos - p < 4) --p;
  return utf8_next(s, p);
}

char32_t char_at(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return '\n';
  return utf8_next(s, pos);
}

std::string normalize_label(std::string_view label) {
  // Written in place: the result is never longer than the label. ASCII
  // letters are lowered on the way, which case folding would do too.
  std::string collapsed(label.size(), '\0');
  std::size_t w = 0;
  bool ascii = true;
  bool pending_space = false;
  for (char c : label) {
    if (is_blank_char(c)) {
      pending_space = w != 0;
      continue;
    }
    if (pending_space) collapsed[w++] = ' ';
    pending_space = false;
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    collapsed[w++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  collapsed.resize(w);
  if (ascii) return collapsed;
  utf8proc_uint8_t* folded = nullptr;
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(collapsed.data()),
                                    static_cast<utf8proc_ssize_t>(collapsed.size()), &folded,
                                    static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD));
  if (n < 0 || folded == nullptr) return collapsed;
  std::string out(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(n));
  std::free(folded);
  return out;
}

bool decode_entity(std::string_view s, std::size_t& pos, std::string& out) {
  std::size_t p = pos + 1;
  if (p >= s.size()) return false;
  if (s[p] == '#') {
    ++p;
    bool hex = p < s.size() && (s[p] == 'x' || s[p] == 'X');
    if (hex) ++p;
    std::size_t digits_start = p;
    std::uint32_t value = 0;
    while (p < s.size() && p - digits_start < 8) {
      char c = s[p];
      int d;
      if (is_ascii_digit(c)) {
        d = c - '0';
      } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        d = (c | 0x20) - 'a' + 10;
      } else {
        break;
      }
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      ++p;
    }
    std::size_t n = p - digits_start;
    if (n == 0 || n > (hex ? 6u : 7u) || p >= s.size() || s[p] != ';') return false;
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    utf8_append(out, static_cast<char32_t>(value));
    pos = p + 1;
    return true;
  }
  std::size_t start = p;
  while (p < s.size() && is_ascii_alnum(s[p]) && p - start < 40) ++p;
  if (p == start || p >= s.size() || s[p] != ';') return false;
  std::string_view name = s.substr(start, p - start);
  const Entity* begin = std::begin(kEntities);
  const Entity* end = std::end(kEntities);
  const Entity* it = std::lower_bound(
      begin, end, name, [](const Entity& e, std::string_view n) { return e.name < n; });
  if (it == end || std::string_view(it->name) != name) return false;
  out += it->text;
  pos = p + 1;
  return true;
}

void append_unescaped(std::string& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && s[j] != '\\' && s[j] != '&') ++j;
    out.append(s.data() + i, j - i);
    if (j >= s.size()) break;
    i = j;
    if (s[i] == '\\') {
      if (i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
        out.push_back(s[i + 1]);
        i += 2;
      } else {
        out.push_back('\\');
        ++i;
      }
    } else if (!decode_entity(s, i, out)) {
      out.push_back('&');
      ++i;
    }
  }
}

bool scan_link_label(std::string_view s, std::size_t pos, std::size_t& end,
                     std::string_view& inner) {
  if (pos >= s.size() || s[pos] != '[') return false;
  std::size_t p = pos + 1;
  bool nonblank = false;
  while (p < s.size()) {
    char c = s[p];
    if (c == ']') break;
    if (c == '[') return false;
    if (c == '\\' && p + 1 < s.size() && is_ascii_punct(s[p + 1])) {
      nonblank = true;
      p += 2;
    } else {
      if (!is_blank_char(c)) nonblank = true;
      ++p;
    }
    if (p - pos - 1 > 999) return false;
  }
  if (p >= s.size() || !nonblank) return false;
  inner = s.substr(pos + 1, p - pos - 1);
  end = p + 1;
  return true;
}

bool scan_link_destination(std::string_view s, std::size_t pos, std::size_t& end,
                           std::string_view& raw) {
  std::size_t p = pos;
  if (p < s.size() && s[p] == '<') {
    ++p;
    while (p < s.size()) {
      char c = s[p];
      if (c == '>') {
        raw = s.substr(pos + 1, p - pos - 1);
        end = p + 1;
        return true;
      }
      if (c == '<' || c == '\n' || c == '\r') return false;
      if (c == '\\' && p + 1 < s.size() && is_ascii_punct(s[p + 1])) {
        p += 2;
      } else {
        ++p;
      }
    }
    return false;
  }
  int depth = 0;
  while (p < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[p]);
    if (c == '\\' && p + 1 < s.size() && is_ascii_punct(s[p + 1])) {
      p += 2;
      continue;
    }
    if (c <= 0x20 || c == 0x7F) break;
    if (c == '(') {
      // Deeply nested parentheses are not a destination; the bound keeps
      // the scan of many unclosed "(" linear.
      if (++depth > 32) return false;
    } else if (c == ')') {
      if (depth == 0) break;
      --depth;
    }
    ++p;
  }
  if (depth != 0) return false;
  raw = s.substr(pos, p - pos);
  end = p;
  return true;
}

bool scan_link_title(std::string_view s, std::size_t pos, std::size_t& end, std::string_view& raw) {
  if (pos >= s.size()) return false;
  char open = s[pos];
  char close;
  if (open == '"' || open == '\'') {
    close = open;
  } else if (open == '(') {
    close = ')';
  } else {
    return false;
  }
  std::size_t p = pos + 1;
  while (p < s.size()) {
    char c = s[p];
    if (c == '\\' && p + 1 < s.size() && is_ascii_punct(s[p + 1])) {
      p += 2;
      continue;
    }
    if (c == close) {
      raw = s.substr(pos + 1, p - pos - 1);
      end = p + 1;
      return true;
    }
    if (open == '(' && c == '(') return false;
    ++p;
  }
  return false;
}

std::size_t scan_open_tag(std::string_view s, std::size_t pos) {
  std::size_t p = scan_tag_name(s, pos + 1);
  if (p == 0) return 0;
  while (true) {
    std::size_t q = skip_ws(s, p);
    if (q >= s.size()) return 0;
    if (s[q] == '>') return q + 1;
    if (s[q] == '/') return (q + 1 < s.size() && s[q + 1] == '>') ? q + 2 : 0;
    if (q == p || !is_attr_name_start(s[q])) return 0;
    p = q + 1;
    while (p < s.size() && is_attr_name_char(s[p])) ++p;
    // Optional value.
    q = skip_ws(s, p);
    if (q < s.size() && s[q] == '=') {
      q = skip_ws(s, q + 1);
      if (q >= s.size()) return 0;
      char c = s[q];
      if (c == '"' || c == '\'') {
        const void* close = std::memchr(s.data() + q + 1, c, s.size() - q - 1);
        if (close == nullptr) return 0;
        p = static_cast<std::size_t>(static_cast<const char*>(close) - s.data()) + 1;
      } else {
        std::size_t v = q;
        while (v < s.size() && !is_ascii_whitespace(s[v]) && s[v] != '"' && s[v] != '\'' &&
               s[v] != '=' && s[v] != '<' && s[v] != '>' && s[v] != '`')
          ++v;
        if (v == q) return 0;
        p = v;
      }
    }
  }
}

std::size_t scan_closing_tag(std::string_view s, std::size_t pos) {
  if (pos + 1 >= s.size() || s[pos + 1] != '/') return 0;
  std::size_t p = scan_tag_name(s, pos + 2);
  if (p == 0) return 0;
  p = skip_ws(s, p);
  if (p < s.size() && s[p] == '>') return p + 1;
  return 0;
}

std::size_t skip_spaces_one_newline(std::string_view s, std::size_t pos, bool& saw_newline) {
  saw_newline = false;
  while (pos < s.size() && is_space_tab(s[pos])) ++pos;
  if (pos < s.size() && s[pos] == '\n') {
    saw_newline = true;
    ++pos;
    while (pos < s.size() && is_space_tab(s[pos])) ++pos;
  }
  return pos;
}

}  // namespace tavok::md
