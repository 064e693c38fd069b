#include "markdown_docgen.h"

#include <string_view>
#include <vector>

namespace mddiff {
namespace {

template <std::size_t N>
std::string_view one_of(ChoiceSource& c, const std::string_view (&options)[N]) {
  return options[c.pick(static_cast<unsigned>(N))];
}

// True with probability about percent / 100.
bool chance(ChoiceSource& c, unsigned percent) {
  return c.pick(100) < percent;
}

// Words; a few of them multi-byte, one with a no-break space inside.
constexpr std::string_view kWords[] = {"a",
                                       "foo",
                                       "bar",
                                       "Baz",
                                       "x1",
                                       "quux",
                                       "\xC3\xA9t\xC3\xA9",
                                       "\xE2\x80\x94",
                                       "stra\xC3\x9F"
                                       "e",
                                       "a\xC2\xA0"
                                       "b",
                                       "1.",
                                       "2)",
                                       "#",
                                       "a|b",
                                       "-",
                                       "+",
                                       "=",
                                       "http://x.y",
                                       "www.a.b",
                                       "\xCE\xA3\xCF\x83",
                                       "w",
                                       "'",
                                       "\"",
                                       "(",
                                       ")",
                                       ".",
                                       ",",
                                       "!",
                                       "the",
                                       "of",
                                       "and",
                                       "\xE6\x97\xA5\xE6\x9C\xAC",
                                       "x_y",
                                       "Z"};

constexpr std::string_view kLabels[] = {"a", "Foo", "b c", "B  C", "x", "\xC3\x89"};

constexpr std::string_view kUrls[] = {"/u",           "http://x.y/p?q=1&r=2",
                                      "<a b>",        "<>",
                                      "/a(b)c",       "/a\\)b",
                                      "\"q\"",        "/%20x",
                                      "#f",           "/\xC3\xA9",
                                      "/a'b",         "/^~",
                                      "mailto:m@n.o", "/a b"};

constexpr std::string_view kTitles[] = {"",     " \"t\"",      " 't i'",
                                        " (p)", " \"a\\\"b\"", " \"&amp;\""};

constexpr std::string_view kEntities[] = {"&amp;",  "&lt;",    "&quot;", "&#10;",      "&#x41;",
                                          "&#0;",   "&bogus;", "&copy",  "&#1234567;", "&#x10FFFF;",
                                          "&nbsp;", "&#39;",   "&ngE;"};

constexpr std::string_view kRawHtml[] = {
    "<span a=\"1\">", "</span>",       "<b>",    "<a href='x'>", "<!-- c -->",   "<?p x?>",
    "<!X y>",         "<![CDATA[z]]>", "<x-y/>", "<a\nb>",       "<img src=x />"};

class Generator {
 public:
  explicit Generator(ChoiceSource& c) : c_(c) {}

  std::string document(unsigned max_blocks) {
    unsigned n = 1 + c_.pick(max_blocks);
    std::vector<std::string> lines;
    for (unsigned i = 0; i < n && c_.more(); ++i) {
      block(lines, 0);
      separator(lines);
    }
    std::string eol = line_ending();
    std::string out;
    if (chance(c_, 3)) out += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += lines[i];
      if (i + 1 < lines.size() || chance(c_, 70)) out += eol;
    }
    return out;
  }

 private:
  ChoiceSource& c_;

  std::string line_ending() {
    unsigned k = c_.pick(20);
    return k < 16 ? "\n" : k < 19 ? "\r\n" : "\r";
  }

  // White space where a space usually goes.
  std::string_view gap() {
    unsigned k = c_.pick(80);
    if (k < 60) return " ";
    if (k < 68) return "  ";
    if (k < 75) return "\t";
    if (k < 76) return c_.pick(4) == 0 ? "\x0c" : " ";
    if (k < 77) return c_.pick(4) == 0 ? "\x0b" : "\t";
    return "";
  }

  std::string_view cell_gap() {
    unsigned k = c_.pick(100);
    return k < 60 ? " " : k < 75 ? "" : k < 85 ? "  " : k < 99 ? "\t" : "\x0c";
  }

  std::string indent() {
    unsigned k = c_.pick(20);
    if (k < 14) return "";
    if (k < 17) return std::string(1 + c_.pick(3), ' ');
    if (k < 19) return "    ";
    return "\t";
  }

  void separator(std::vector<std::string>& lines) {
    unsigned k = c_.pick(20);
    if (k < 13) {
      lines.emplace_back("");
    } else if (k < 15) {
      lines.emplace_back("");
      lines.emplace_back("");
    } else if (k < 17) {
      lines.emplace_back(chance(c_, 50) ? "  " : "\t");
    }
  }

  std::string inline_text(unsigned max_tokens, bool one_line) {
    std::string s;
    unsigned n = 1 + c_.pick(max_tokens);
    for (unsigned i = 0; i < n; ++i) {
      if (i > 0 && chance(c_, 60)) s += gap();
      s += token(one_line);
    }
    return s;
  }

  std::string link_text() {
    std::string t;
    unsigned n = 1 + c_.pick(3);
    for (unsigned i = 0; i < n; ++i) {
      if (i > 0) t += ' ';
      unsigned k = c_.pick(10);
      if (k < 6) {
        t += one_of(c_, kWords);
      } else if (k < 7) {
        t += "*" + std::string(one_of(c_, kWords)) + "*";
      } else if (k < 8) {
        t += "`c`";
      } else if (k < 9) {
        t += one_of(c_, kEntities);
      } else {
        t += "\n";
      }
    }
    return t;
  }

  std::string token(bool one_line) {
    unsigned k = c_.pick(100);
    if (k < 40) return std::string(one_of(c_, kWords));
    if (k < 52) {
      constexpr std::string_view runs[] = {"*", "**", "_", "__", "***", "~", "~~", "~~~", "*_"};
      std::string r(one_of(c_, runs));
      std::string w(one_of(c_, kWords));
      switch (c_.pick(4)) {
        case 0:
          return r + w + r;
        case 1:
          return r + w;
        case 2:
          return w + r;
        default:
          return r;
      }
    }
    if (k < 57) {
      std::string ticks(1 + c_.pick(3), '`');
      std::string body = chance(c_, 20) ? " `` " : std::string(one_of(c_, kWords));
      if (!one_line && chance(c_, 15)) body += "\nx";
      return ticks + body + (chance(c_, 95) ? ticks : std::string("`"));
    }
    if (k < 65) {
      std::string s = chance(c_, 20) ? "![" : "[";
      s += link_text();
      s += "](";
      s += one_of(c_, kUrls);
      s += one_of(c_, kTitles);
      if (chance(c_, 90)) s += ")";
      return s;
    }
    if (k < 70) {
      std::string s = chance(c_, 15) ? "![" : "[";
      s += one_of(c_, kLabels);
      s += "]";
      unsigned form = c_.pick(3);
      if (form == 1) s += "[]";
      if (form == 2) s += "[" + std::string(one_of(c_, kLabels)) + "]";
      return s;
    }
    if (k < 73) {
      constexpr std::string_view autos[] = {"<http://a.b/c>", "<m@n.op>",      "<a:b>",
                                            "<x y>",          "<irc://s/%20>", "<ftp://a>b>"};
      return std::string(one_of(c_, autos));
    }
    if (k < 78) return std::string(one_of(c_, kRawHtml));
    if (k < 84) return std::string(one_of(c_, kEntities));
    if (k < 88) {
      constexpr std::string_view esc[] = {"\\*", "\\_", "\\[", "\\\\", "\\#", "\\a", "\\|", "\\`"};
      return std::string(one_of(c_, esc));
    }
    if (k < 91 && !one_line) return chance(c_, 50) ? "  \n" : "\\\n";
    if (k < 93) return chance(c_, 15) ? "[^" + std::string(one_of(c_, kLabels)) + "]" : "[";
    if (k < 95 && !one_line) return "\n" + indent();
    if (k < 97) return "]";
    if (k < 98 && chance(c_, 30)) return chance(c_, 50) ? "\xE2\x82\xAC" : "\xF0\x9F\x98\x80";
    return std::string(1, "<>&!{}"[c_.pick(6)]);
  }

  void add_prefixed(std::vector<std::string>& out, const std::vector<std::string>& inner,
                    const std::string& first, const std::string& rest, bool lazy_ok) {
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (i == 0) {
        out.push_back(first + inner[i]);
      } else if (inner[i].empty() && chance(c_, 85)) {
        out.emplace_back(chance(c_, 50) ? rest.substr(0, rest.find_last_not_of(' ') + 1) : "");
      } else if (lazy_ok && chance(c_, 10)) {
        out.push_back(inner[i]);
      } else {
        out.push_back(rest + inner[i]);
      }
    }
  }

  // Splits a text with line feeds into lines.
  static void push_text(std::vector<std::string>& out, const std::string& text) {
    std::size_t p = 0;
    while (true) {
      std::size_t nl = text.find('\n', p);
      out.push_back(text.substr(p, nl == std::string::npos ? std::string::npos : nl - p));
      if (nl == std::string::npos) break;
      p = nl + 1;
    }
  }

  void block(std::vector<std::string>& out, unsigned depth) {
    unsigned k = c_.pick(depth < 3 ? 100 : 70);
    if (k < 22) return paragraph(out);
    if (k < 30) return atx_heading(out);
    if (k < 34) return setext_heading(out);
    if (k < 38) return thematic_break(out);
    if (k < 44) return fenced_code(out);
    if (k < 47) return indented_code(out);
    if (k < 52) return html_block(out);
    if (k < 60) return table(out);
    if (k < 67) return chance(c_, 92) ? definition(out) : footnote_definition(out, depth);
    if (k < 70) {
      std::string line = indent();
      line += inline_text(4, true);
      return out.push_back(line);
    }
    if (k < 88) return list(out, depth);
    return quote(out, depth);
  }

  void paragraph(std::vector<std::string>& out) {
    std::string p = indent();
    p += inline_text(8, false);
    if (chance(c_, 20)) {
      p += "\n" + indent();
      p += inline_text(5, false);
    }
    push_text(out, p);
  }

  void atx_heading(std::vector<std::string>& out) {
    std::string h = indent();
    h += std::string(1 + c_.pick(7), '#');
    if (chance(c_, 92)) h += gap();
    if (chance(c_, 90)) h += inline_text(4, true);
    unsigned tail = c_.pick(10);
    if (tail == 0) h += " ##";
    if (tail == 1) h += " #" + std::string(gap());
    if (tail == 2 && chance(c_, 50)) {
      constexpr std::string_view groups[] = {" {#i}",     " {.c #d k=v}", " {}",
                                             " {#a .b}x", "{#x}",         " {k=\"v\"}"};
      h += one_of(c_, groups);
    }
    out.push_back(h);
  }

  void setext_heading(std::vector<std::string>& out) {
    std::string text = indent();
    text += inline_text(5, false);
    push_text(out, text);
    unsigned length = 1 + c_.pick(4);
    std::string u(length, chance(c_, 50) ? '=' : '-');
    if (chance(c_, 20)) u += gap();
    out.push_back(indent() + u);
  }

  void thematic_break(std::vector<std::string>& out) {
    constexpr std::string_view breaks[] = {"***",    "---",  "___", "- - -", "* * *  ",
                                           "_\t_ _", "****", "--",  "-- -x"};
    std::string line = indent();
    line += one_of(c_, breaks);
    out.push_back(line);
  }

  void fenced_code(std::vector<std::string>& out) {
    std::string in = indent();
    if (in.size() > 3 || in == "\t") in = "  ";
    unsigned length = 3 + c_.pick(2);
    std::string fence(length, chance(c_, 70) ? '`' : '~');
    constexpr std::string_view infos[] = {"",      "rust", "a b",   " c++ ", "x`y",
                                          "\"q\"", "a\tb", "&amp;", "{.x}"};
    out.push_back(in + fence + std::string(one_of(c_, infos)));
    unsigned n = c_.pick(4);
    for (unsigned i = 0; i < n; ++i) {
      std::string line(c_.pick(5), ' ');
      line += inline_text(3, true);
      out.push_back(line);
      if (chance(c_, 15)) out.emplace_back("");
    }
    unsigned close = c_.pick(10);
    if (close < 7) {
      out.push_back(std::string(c_.pick(4), ' ') + fence);
    } else if (close < 8) {
      out.push_back(fence + fence[0]);
    } else if (close < 9) {
      out.push_back(fence.substr(0, 2));
    }
  }

  void indented_code(std::vector<std::string>& out) {
    unsigned n = 1 + c_.pick(3);
    for (unsigned i = 0; i < n; ++i) {
      std::string line = chance(c_, 80) ? "    " : "\t";
      line += std::string(c_.pick(3), ' ');
      line += inline_text(3, true);
      out.push_back(line);
      if (chance(c_, 15)) out.emplace_back(chance(c_, 50) ? "" : "      ");
    }
  }

  void html_block(std::vector<std::string>& out) {
    constexpr std::string_view opens[] = {
        "<div>",           "<DIV class=\"x\">", "<!-- a",         "<?php",
        "<!DOCTYPE html>", "<![CDATA[",         "<pre>",          "<script>",
        "<style>",         "<table><tr><td>",   "<a href=\"x\">", "</p>",
        "<custom-tag>",    "<!DOCTYPE x>",      "<Details>",      "<details>"};
    std::string open(one_of(c_, opens));
    std::string line = indent() + open;
    if (chance(c_, 30)) line += " " + inline_text(2, true);
    out.push_back(line);
    unsigned n = c_.pick(3);
    for (unsigned i = 0; i < n; ++i) out.push_back(inline_text(3, true));
    if (chance(c_, 60)) {
      constexpr std::string_view closes[] = {"</div>", "-->",       "?>",       ">",         "]]>",
                                             "</pre>", "</script>", "</style>", "</details>"};
      out.push_back(std::string(one_of(c_, closes)));
    }
  }

  std::string cell() {
    unsigned k = c_.pick(10);
    if (k < 2) return "";
    if (k < 3) return "a\\|b";
    if (k < 4) return "`x|y`";
    return inline_text(2, true);
  }

  std::string row(unsigned cells, bool outer) {
    std::string r = outer ? "|" : "";
    for (unsigned i = 0; i < cells; ++i) {
      if (i > 0) r += "|";
      r += cell_gap();
      r += cell();
      r += cell_gap();
    }
    if (outer && chance(c_, 80)) r += "|";
    return r;
  }

  void table(std::vector<std::string>& out) {
    if (chance(c_, 20)) push_text(out, inline_text(3, true));
    unsigned cols = 1 + c_.pick(3);
    bool outer = chance(c_, 70);
    std::string header = indent();
    unsigned header_cells = cols + (chance(c_, 10) ? 1 : 0);
    header += row(header_cells, outer || cols == 1);
    out.push_back(header);
    std::string d = outer ? "|" : "";
    for (unsigned i = 0; i < cols; ++i) {
      if (i > 0) d += "|";
      constexpr std::string_view aligns[] = {"---", ":--", ":-:", "--:", "-",
                                             " - ", ":-",  "::",  "- -"};
      d += one_of(c_, aligns);
    }
    if (outer) d += "|";
    out.push_back(indent() + d);
    unsigned rows = c_.pick(4);
    for (unsigned i = 0; i < rows; ++i) {
      unsigned n = cols + c_.pick(3);
      std::string line = indent();
      line += row(n > 1 ? n - 1 : 1, outer);
      out.push_back(line);
    }
  }

  void definition(std::vector<std::string>& out) {
    std::string d = indent();
    d += "[" + std::string(one_of(c_, kLabels)) + "]:";
    d += chance(c_, 15) ? "\n" : std::string(gap());
    d += one_of(c_, kUrls);
    std::string_view title = one_of(c_, kTitles);
    if (!title.empty() && chance(c_, 20)) {
      d += "\n";
      title.remove_prefix(1);
    }
    d += title;
    if (chance(c_, 10)) d += " junk";
    push_text(out, d);
  }

  void footnote_definition(std::vector<std::string>& out, unsigned depth) {
    std::vector<std::string> inner;
    paragraph(inner);
    if (chance(c_, 30)) {
      inner.emplace_back("");
      block(inner, depth + 1);
    }
    add_prefixed(out, inner, "[^" + std::string(one_of(c_, kLabels)) + "]: ", "    ", true);
  }

  void list(std::vector<std::string>& out, unsigned depth) {
    unsigned items = 1 + c_.pick(3);
    bool ordered = chance(c_, 35);
    char bullet = "-*+"[c_.pick(3)];
    unsigned start = chance(c_, 70) ? 1 : c_.pick(12);
    bool blank_between = chance(c_, 25);
    std::string lead = indent();
    if (lead.size() > 3 && chance(c_, 70)) lead.clear();
    for (unsigned i = 0; i < items; ++i) {
      std::string marker = ordered ? std::to_string(start + i) + (chance(c_, 80) ? "." : ")")
                                   : std::string(1, chance(c_, 90) ? bullet : '-');
      std::string after = chance(c_, 85) ? " " : chance(c_, 50) ? "  " : "\t";
      if (chance(c_, 4)) after = "     ";
      std::vector<std::string> inner;
      if (chance(c_, 15)) {
        constexpr std::string_view boxes[] = {"[ ] ", "[x] ", "[X]\t", "[ ]", "[y] ", "[ ]  "};
        inner.push_back(std::string(one_of(c_, boxes)));
        if (chance(c_, 70)) inner.back() += inline_text(3, true);
      } else if (chance(c_, 8)) {
        inner.emplace_back("");
      }
      if (inner.empty() || chance(c_, 30)) {
        std::vector<std::string> body;
        block(body, depth + 1);
        if (inner.empty()) {
          inner = std::move(body);
        } else {
          inner.insert(inner.end(), body.begin(), body.end());
        }
      }
      if (chance(c_, 35)) {
        if (chance(c_, 50)) inner.emplace_back("");
        block(inner, depth + 1);
      }
      std::string rest(lead.size() + marker.size() + (after == "\t" ? 1 : after.size()), ' ');
      if (after.size() >= 5) rest = std::string(lead.size() + marker.size() + 1, ' ');
      if (chance(c_, 8)) rest.pop_back();
      if (chance(c_, 5)) rest += "  ";
      add_prefixed(out, inner, lead + marker + after, rest, true);
      if (blank_between && i + 1 < items) out.emplace_back("");
    }
  }

  void quote(std::vector<std::string>& out, unsigned depth) {
    std::vector<std::string> inner;
    block(inner, depth + 1);
    if (chance(c_, 40)) {
      if (chance(c_, 60)) inner.emplace_back("");
      block(inner, depth + 1);
    }
    std::string first = indent();
    if (first.size() > 3) first.clear();
    first += chance(c_, 80) ? "> " : ">";
    add_prefixed(out, inner, first, chance(c_, 85) ? first : std::string(">"), true);
  }
};

}  // namespace

std::string generate_document(ChoiceSource& c, unsigned max_blocks) {
  Generator g(c);
  return g.document(max_blocks == 0 ? 1 : max_blocks);
}

}  // namespace mddiff
