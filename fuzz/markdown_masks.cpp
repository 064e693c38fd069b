/*
 * Decides which known differences between the tool's HTML and cmark-gfm's a given document may run
 * into, so that a comparison can skip it or loosen its lists. The predicates share no state: each
 * reads a const Document, scanning its raw text, walking its parsed tree, or looking at its task
 * paragraphs and at what was recorded of the oracle's parse. Many of them match by shape alone,
 * without asking whether the construct is really parsed there, so they can hold for more documents
 * than truly differ. The kRules table binds a name, an effect and a reason to each predicate, with
 * nullptr for the Form rules. Callers reach the table through rule_table(), rule_count() and
 * rule().
 */
#include "markdown_masks.h"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <iterator>

#include "base/utf8.h"
#include "markdown/syntax.h"

namespace mddiff {
namespace {

namespace md = tavok::md;

// ---------------------------------------------------------------------------
// Predicates of the rules that skip a document or loosen its lists.

std::vector<std::string_view> lines_of(std::string_view s) {
  // Splits at LF, CR or CRLF and leaves the endings out. A final line ending yields one more,
  // empty line, and empty text yields one empty line: "a\r\nb\n" gives "a", "b" and "". So the
  // result is never empty and callers may take element 0. The views point into s, which has to
  // outlive them.
  std::vector<std::string_view> lines;
  std::size_t p = 0;
  while (p <= s.size()) {
    std::size_t e = s.find_first_of("\r\n", p);
    if (e == std::string_view::npos) e = s.size();
    lines.push_back(s.substr(p, e - p));
    // Stops after the last line, and also keeps s[e] below from reading at the end of the text.
    if (e == s.size()) break;
    // CR directly followed by LF is one ending of two bytes. In the order LF, CR they are two
    // endings with an empty line between them.
    p = e + ((s[e] == '\r' && e + 1 < s.size() && s[e + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

// Only narrows the view and copies nothing. A line of nothing but spaces and tabs comes back
// empty, which many callers use as their test for a blank line.
std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && md::is_space_tab(s.front())) s.remove_prefix(1);
  while (!s.empty() && md::is_space_tab(s.back())) s.remove_suffix(1);
  return s;
}

bool is_control(char c) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative, pass the test
  // below 0x20, and make every non-ASCII UTF-8 byte a control character.
  unsigned char u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f;
}

// The texts that inline parsing reads: paragraphs, headings, and each cell
// of every table row.
std::vector<std::string_view> inline_texts(const Document& d) {
  std::vector<std::string_view> texts;
  for (const md::Node& n : d.tree.nodes) {
    if (n.kind == md::NodeKind::Paragraph || n.kind == md::NodeKind::Heading) {
      texts.push_back(d.tree.content(d.tree.blocks[n.data]));
    } else if (n.kind == md::NodeKind::Table) {
      // The cells of a table are listed one by one, since inline constructs do not reach across a
      // cell boundary. The callers look for runs and labels within one text at a time, so a
      // backtick run in one cell is not paired with one in the next.
      for (std::string_view line : lines_of(d.tree.content(d.tree.blocks[n.data]))) {
        md::for_each_cell(
            line, [&](std::size_t b, std::size_t e) { texts.push_back(line.substr(b, e - b)); });
      }
    }
  }
  return texts;
}

// Declared ahead because has_task_marker_alone needs it before its definition further down.
bool ends_with_list_marker(std::string_view line);

bool has_footnotes(const Document& d) {
  return !d.tree.footnotes.empty();
}

bool has_heading_group(const Document& d) {
  for (const md::Node& n : d.tree.nodes) {
    if (n.kind != md::NodeKind::Heading) continue;
    std::string_view s = d.tree.content(d.tree.blocks[n.data]);
    while (!s.empty() && md::is_blank_char(s.back())) s.remove_suffix(1);
    // A closing brace at the end is enough. No opening brace is looked for, so "# a }" counts as
    // well; the price is one more skipped document.
    if (!s.empty() && s.back() == '}') return true;
  }
  return false;
}

// "<!" and a letter that 0.29 would not take as a declaration: a lower-case
// letter, or upper-case ones not followed by white space.
bool has_new_declaration_form(const Document& d) {
  const std::string& s = d.text;
  for (std::size_t p = s.find("<!"); p != std::string::npos; p = s.find("<!", p + 1)) {
    std::size_t q = p + 2;
    // Passes over "<!--" and "<![", which have their own rules, and a "<!" at the very end of the
    // text.
    if (q >= s.size() || !md::is_ascii_alpha(s[q])) continue;
    if (s[q] >= 'a' && s[q] <= 'z') return true;
    while (q < s.size() && s[q] >= 'A' && s[q] <= 'Z') ++q;
    // "<!DOCTYPE html>" stops q at the space and is passed over, since both versions take it.
    // "<!A>" stops at ">" and "<!Doc" at "o", so both count, as does a name that runs up to the
    // end of the text.
    if (q >= s.size() || !md::is_ascii_whitespace(s[q])) return true;
  }
  return false;
}

bool has_long_numeric_reference(const Document& d) {
  const std::string& s = d.text;
  for (std::size_t p = s.find("&#"); p != std::string::npos; p = s.find("&#", p + 1)) {
    std::size_t q = p + 2;
    bool hex = q < s.size() && (s[q] == 'x' || s[q] == 'X');
    if (hex) ++q;
    // Digits are counted after the optional x, and no closing semicolon is asked for. "&#12345678"
    // has 8 decimal digits, over the limit of 7, and counts; "&#x1F600;" has 5 hexadecimal ones,
    // within the limit of 6, and does not.
    std::size_t digits = 0;
    while (q + digits < s.size() &&
           (hex ? std::isxdigit(static_cast<unsigned char>(s[q + digits])) != 0
                : md::is_ascii_digit(s[q + digits])))
      ++digits;
    if (digits > (hex ? 6u : 7u)) return true;
  }
  return false;
}

// "<!-->", "<!--->", or a comment holding "--" or ending with "-".
bool has_new_comment_form(const Document& d) {
  const std::string& s = d.text;
  for (std::size_t p = s.find("<!--"); p != std::string::npos; p = s.find("<!--", p + 1)) {
    // Cannot throw: the four characters were found at p, so p + 4 is at most the size of the text.
    std::string_view rest = std::string_view(s).substr(p + 4);
    if (rest.substr(0, 1) == ">" || rest.substr(0, 2) == "->") return true;
    std::size_t end = rest.find("-->");
    // Without a closing "-->" end is npos and body is all the remaining text, so any later "--"
    // counts. With one, "<!--a--->" gives the body "a-", because the first "-->" starts at the
    // second of the three dashes, and the trailing dash is caught by the last test.
    std::string_view body = rest.substr(0, end);
    if (body.find("--") != std::string_view::npos) return true;
    if (end != std::string_view::npos && !body.empty() && body.back() == '-') return true;
  }
  return false;
}

bool has_textarea(const Document& d) {
  // Works on a lower-cased copy, so "TextArea" is found too. The word counts anywhere, also in
  // plain text or code, not only as a tag name.
  std::string lower = d.text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("textarea") != std::string::npos;
}

bool is_symbol(char32_t c) {
  // ASCII is left out although characters such as $, + and ~ belong to the symbol categories too.
  // CommonMark counts them as punctuation for being ASCII punctuation, with or without the rule on
  // symbols, so they can make no difference between the versions.
  if (c < 0x80) return false;
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat == UTF8PROC_CATEGORY_SM || cat == UTF8PROC_CATEGORY_SC ||
         cat == UTF8PROC_CATEGORY_SK || cat == UTF8PROC_CATEGORY_SO;
}

// A delimiter run that flanks otherwise when symbols are not punctuation.
bool has_symbol_next_to_delimiter(const Document& d) {
  // Works out the flanking of a run twice, once with symbols as punctuation and once without, and
  // reports a run for which the two answers differ. In "a*€b" the star is followed by a symbol: as
  // punctuation it keeps the run from being left-flanking, giving (false, true); as an ordinary
  // character it gives (true, true).
  const std::string& s = d.text;
  // Whether the run can open and close emphasis.
  auto flanking = [](char delimiter, char32_t before, char32_t after, bool symbols) {
    auto punct = [&](char32_t c) {
      return md::is_unicode_punctuation(c) && (symbols || !is_symbol(c));
    };
    bool left = !md::is_unicode_whitespace(after) &&
                (!punct(after) || md::is_unicode_whitespace(before) || punct(before));
    bool right = !md::is_unicode_whitespace(before) &&
                 (!punct(before) || md::is_unicode_whitespace(after) || punct(after));
    if (delimiter != '_') return std::pair(left, right);
    // An underscore run that flanks on both sides can open only after punctuation and close only
    // before it, which keeps the underscores inside a word like a_b_c as text. Here a symbol can
    // change the answer through punct(before) and punct(after) even when left and right stay the
    // same.
    return std::pair(left && (!right || punct(before)), right && (!left || punct(after)));
  };
  for (std::size_t p = 0; p < s.size();) {
    char c = s[p];
    if (c != '*' && c != '_' && c != '~') {
      ++p;
      continue;
    }
    // A run is judged as a whole, by the character before its first and the one after its last
    // delimiter. Going on from e keeps the scan from starting again in the middle of a run.
    std::size_t e = p;
    while (e < s.size() && s[e] == c) ++e;
    char32_t before = md::previous_char(s, p);
    char32_t after = md::char_at(s, e);
    // The two calls can differ only if punct() answers differently for a neighbour, which it does
    // for symbols alone, so the other runs are passed over without computing anything.
    if ((is_symbol(before) || is_symbol(after)) &&
        flanking(c, before, after, true) != flanking(c, before, after, false))
      return true;
    p = e;
  }
  return false;
}

// A control character where a destination after "](" or "]:" would stand.
bool has_control_in_destination(const Document& d) {
  const std::string& s = d.text;
  // Each "]" is tried, whether or not it closes a label and also inside code, so "](" and "]:" in
  // plain text are examined like real links.
  for (std::size_t p = s.find(']'); p != std::string::npos; p = s.find(']', p + 1)) {
    if (p + 1 >= s.size() || (s[p + 1] != '(' && s[p + 1] != ':')) continue;
    std::size_t q = p + 2;
    while (q < s.size() && md::is_space_tab(s[q])) ++q;
    if (q < s.size() && (s[q] == '\n' || s[q] == '\r')) ++q;
    while (q < s.size() && md::is_space_tab(s[q])) ++q;
    // Reads up to the first blank character, where a destination without angle brackets ends.
    // Control characters after that point belong to a title or to other text and do not count
    // here.
    for (; q < s.size() && !md::is_blank_char(s[q]); ++q) {
      if (is_control(s[q])) return true;
    }
  }
  return false;
}

// A destination after "](" or "]:" with more opening than closing
// parentheses before the space or line end that ends it.
bool has_unbalanced_destination(const Document& d) {
  const std::string& s = d.text;
  for (std::size_t p = s.find(']'); p != std::string::npos; p = s.find(']', p + 1)) {
    if (p + 1 >= s.size() || (s[p + 1] != '(' && s[p + 1] != ':')) continue;
    std::size_t q = p + 2;
    while (q < s.size() && (md::is_space_tab(s[q]) || s[q] == '\n' || s[q] == '\r')) ++q;
    // Within angle brackets parentheses need not balance, so such destinations are passed over.
    if (q < s.size() && s[q] == '<') continue;
    // The parenthesis that opens the link itself is not counted. For "[x](a(b))" depth goes 1, 0,
    // -1, and the -1 means the link's own closer was reached, so the scan stops with nothing
    // unbalanced. For "[x](a(b" followed by a space it stays at 1 and the document counts.
    int depth = 0;
    for (; q < s.size() && !md::is_blank_char(s[q]); ++q) {
      if (s[q] == '\\' && q + 1 < s.size() && md::is_ascii_punct(s[q + 1])) {
        ++q;  // a backslash escapes punctuation only, never a line ending
      } else if (s[q] == '(') {
        ++depth;
      } else if (s[q] == ')') {
        if (--depth < 0) break;
      }
    }
    if (depth > 0) return true;
  }
  return false;
}

// In the text of one paragraph, heading or table cell: a backtick run that
// no run of its length closes, followed by three or more runs of another
// length.
bool has_backtick_run_after_unclosed(const Document& d) {
  for (std::string_view text : inline_texts(d)) {
    // Holds the lengths of the backtick runs in order of appearance; their positions do not matter
    // for what follows.
    std::vector<std::size_t> runs;
    for (std::size_t p = 0; p < text.size();) {
      if (text[p] != '`') {
        ++p;
        continue;
      }
      std::size_t e = p;
      while (e < text.size() && text[e] == '`') ++e;
      runs.push_back(e - p);
      p = e;
    }
    // Run i is unclosed when its length does not occur again in rest. The text "` `` `` ``" has
    // the lengths 1, 2, 2, 2: no other 1 follows the first, and 2 occurs three times after it, so
    // it counts. With only two runs of 2 it would not. For the last run rest is empty and neither
    // search finds anything.
    for (std::size_t i = 0; i < runs.size(); ++i) {
      auto rest = runs.begin() + static_cast<std::ptrdiff_t>(i) + 1;
      if (std::find(rest, runs.end(), runs[i]) != runs.end()) continue;
      for (auto j = rest; j != runs.end(); ++j) {
        if (*j != runs[i] && std::count(rest, runs.end(), *j) >= 3) return true;
      }
    }
  }
  return false;
}

// A backtick string longer than cmark-gfm's memo table (80).
bool has_long_backtick_string(const Document& d) {
  for (std::string_view text : inline_texts(d)) {
    // Any run of more than 80 contains 81 backticks in a row, so one search finds them all, and a
    // run of exactly 80 does not match.
    if (text.find(std::string(81, '`')) != std::string_view::npos) return true;
  }
  return false;
}

bool has_tilde_next_to_delimiter(const Document& d) {
  // The two orders matter because the tilde can stand before or after the run. The raw text is
  // searched, so pairs inside code count as well.
  for (std::string_view pair : {"~*", "~_", "*~", "_~"}) {
    if (d.text.find(pair) != std::string::npos) return true;
  }
  return false;
}

// A task item in a block quote, or opened on the line of an enclosing item.
bool has_task_in_container(const Document& d) {
  const md::Tree& t = d.tree;
  for (std::uint32_t para : d.task_paragraphs) {
    std::uint32_t item = t.nodes[para].parent;
    // Two items whose markers stand on one line have the same src_start. For "- - [ ] a" the inner
    // item's start equals that of the outer one, which is how the walk up the parents recognises
    // it; the list nodes in between are simply passed.
    std::size_t line = t.info(item).src_start;
    for (std::uint32_t a = t.nodes[item].parent; a != md::kNone; a = t.nodes[a].parent) {
      md::NodeKind k = t.nodes[a].kind;
      if (k == md::NodeKind::BlockQuote) return true;
      // Only an enclosing item on the same line counts. A task item nested on a line of its own is
      // fine, unless a block quote lies anywhere further up.
      if (k == md::NodeKind::Item && t.info(a).src_start == line) return true;
    }
  }
  return false;
}

// A task marker with nothing after it on its line, in a paragraph that goes
// on or is followed by more of the item (or that became a heading).
bool has_task_marker_alone(const Document& d) {
  // Looks in two ways. The scan of the source lines finds markers whose paragraph may not exist in
  // the tree as a task, and the walk over task_paragraphs below finds those that the parse did
  // record.
  std::vector<std::string_view> lines = lines_of(d.text);
  // The last line is left out, since nothing can follow a marker there.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string_view t = trim_spaces(lines[i]);
    // A line that ends directly in "]" has no space or tab after the box, and without one the box
    // is no task marker. For "- [ ] " with its trailing space, t is "- [ ]", box its last three
    // characters, and the "-" left before them is a list marker. The size test comes first, so
    // back() is not called on an empty line.
    if (t.size() < 4 || lines[i].back() == ']') continue;
    std::string_view box = t.substr(t.size() - 3);
    if ((box == "[ ]" || box == "[x]" || box == "[X]") &&
        ends_with_list_marker(trim_spaces(t.substr(0, t.size() - 3))))
      return true;
  }
  const md::Tree& t = d.tree;
  for (std::uint32_t para : d.task_paragraphs) {
    std::string_view c = t.content(t.info(para));
    std::size_t nl = c.find('\n');
    // Relies on the content of a task paragraph starting with its three-character box, so the
    // first line ending is at 3 or later. Only white space may stand between the box and that line
    // ending.
    if (nl == std::string_view::npos || !trim_spaces(c.substr(3, nl - 3)).empty()) continue;
    // Either the paragraph has more lines after the marker's, or the item has another block after
    // the paragraph. A marker that is all the item holds is no difference.
    if (nl + 1 < c.size() || t.nodes[para].next != md::kNone) return true;
  }
  return false;
}

// A fence after a tab on its line.
bool has_tab_before_fence(const Document& d) {
  for (std::string_view line : lines_of(d.text)) {
    // Each tab is tried in turn, since only spaces are skipped after it. In a line of two tabs and
    // a fence, the first tab leads to the second and fails, and the second one matches.
    for (std::size_t p = line.find('\t'); p != std::string_view::npos; p = line.find('\t', p + 1)) {
      std::size_t q = p + 1;
      while (q < line.size() && line[q] == ' ') ++q;
      if (line.substr(q, 3) == "```" || line.substr(q, 3) == "~~~") return true;
    }
  }
  return false;
}

// A line with nothing but block-quote markers (each after at most three
// spaces) and white space.
bool blank_but_quote_markers(std::string_view line) {
  // Takes off one marker per round and then tests what is left. "> >  " loses both markers and is
  // blank. In "    >" the count stops at three spaces and the fourth is not a marker, so the line
  // has text; four spaces of indentation make no block quote. An empty line is blank too.
  while (true) {
    std::size_t spaces = 0;
    while (spaces < line.size() && spaces < 3 && line[spaces] == ' ') ++spaces;
    if (spaces < line.size() && line[spaces] == '>') {
      line.remove_prefix(spaces + 1);
      continue;
    }
    return trim_spaces(line).empty();
  }
}

// A line that is one complete tag after any block-quote markers.
bool is_lone_tag(std::string_view line) {
  line = trim_spaces(line);
  while (!line.empty() && line[0] == '>') line = trim_spaces(line.substr(1));
  if (line.empty() || line[0] != '<') return false;
  // The scanners give the offset just past the tag, or 0 when there is none. The line is not empty
  // here, so two zeros cannot equal its size. "<b>" matches, while "<b> x" ends its tag before the
  // line does and fails.
  std::size_t end = md::scan_open_tag(line, 0);
  if (end == 0) end = md::scan_closing_tag(line, 0);
  return end == line.size();
}

// A paragraph (or definitions that made one, or a setext heading) inside a
// container with a line after its first that is one complete tag: such a
// line can only continue it, lazily or not.
bool has_lone_tag_after_nested_lines(const Document& d) {
  const md::Tree& t = d.tree;
  for (const md::Node& n : t.nodes) {
    // Blocks directly under the document are passed over, since the difference arises from ending
    // a container at such a line.
    if (n.parent == md::kNone || t.nodes[n.parent].kind == md::NodeKind::Document) continue;
    if (n.kind != md::NodeKind::Paragraph && n.kind != md::NodeKind::Definitions &&
        n.kind != md::NodeKind::Heading)
      continue;
    // The source lines from its first down to a blank one (definitions
    // leave no text in the tree).
    std::vector<std::string_view> lines;
    // Reads on in the source until a line is blank but for quote markers, not until the node ends,
    // so it may take in lines of a block that follows without a blank line.
    for (std::string_view line :
         lines_of(std::string_view(d.text).substr(t.blocks[n.data].src_start))) {
      if (blank_but_quote_markers(line)) break;
      lines.push_back(line);
    }
    // Starts at the second line: a tag on the first one does not continue anything.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (is_lone_tag(lines[i])) return true;
    }
  }
  return false;
}

// Tells whether the line's last word is a bullet or an ordered marker, trailing spaces and tabs
// aside. "> -" and "a 12." do; "x-" does not, because the dash touches a letter, and "a." does
// not, because a dot or parenthesis needs at least one digit before it. The marker may close any
// line, so ordinary text ending in " -" is taken as one as well.
bool ends_with_list_marker(std::string_view line) {
  std::string_view t = trim_spaces(line);
  if (t.empty()) return false;
  std::size_t e = t.size();
  char last = t[e - 1];
  std::size_t start;
  if (last == '-' || last == '*' || last == '+') {
    start = e - 1;
  } else if (last == '.' || last == ')') {
    start = e - 1;
    while (start > 0 && md::is_ascii_digit(t[start - 1])) --start;
    if (start == e - 1) return false;
  } else {
    return false;
  }
  // The marker has to be a word of its own: at the start, after a space or tab, or right after a
  // quote marker as in ">-".
  return start == 0 || md::is_space_tab(t[start - 1]) || t[start - 1] == '>';
}

// An item with nothing on its first line (or only a task marker), then a
// blank line holding spaces, block-quote markers aside.
bool has_empty_item_then_spaces_line(const Document& d) {
  std::vector<std::string_view> lines = lines_of(d.text);
  auto without_quotes = [](std::string_view s) {
    std::string_view t = trim_spaces(s);
    while (!t.empty() && t[0] == '>') t = trim_spaces(t.substr(1));
    return t;
  };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // A line with no characters at all is passed over, because only white space or quote markers
    // on it bring out the difference. So "-" followed by "  " counts and "-" followed by an empty
    // line does not.
    if (lines[i].empty() || !without_quotes(lines[i]).empty()) continue;
    if (ends_with_list_marker(lines[i - 1])) return true;
  }
  return false;
}

bool has_table_line_with_vertical_space(const Document& d) {
  for (std::string_view line : lines_of(d.text)) {
    // Only lines that hold U+000B or U+000C can matter. Such a line then counts if it has a pipe,
    // or if it could be the delimiter row of a one-column table, which needs no pipe.
    if (line.find_first_of("\x0b\x0c") == std::string_view::npos) continue;
    if (line.find('|') != std::string_view::npos) return true;
    // The dash has to be asked for separately, since a line of nothing but white space would pass
    // the character set as well. The ">" in that set lets quote markers stand before the row.
    if (line.find('-') != std::string_view::npos &&
        line.find_first_not_of(" \t\x0b\x0c|:->") == std::string_view::npos)
      return true;
  }
  return false;
}

// A paragraph or heading of the oracle with a backtick, "<" or "[" and a
// line that kept its leading white space (which only a lazy line does
// there).
bool has_indented_line_in_span(const Document& d) {
  for (const std::string& p : d.oracle_paragraphs) {
    // The character and the indented line need not belong together: one "[" anywhere in the
    // paragraph and white space at the start of any of its lines are enough. Where the span ends
    // is not worked out.
    if (p.find_first_of("`<[") == std::string::npos) continue;
    for (std::string_view line : lines_of(p)) {
      if (!line.empty() && md::is_space_tab(line[0])) return true;
    }
  }
  return false;
}

// A backslash before a quote that no later quote of its kind on the line
// closes.
bool has_escaped_quote_without_closer(const Document& d) {
  for (std::string_view line : lines_of(d.text)) {
    // Stepping by two treats a backslash and the character after it as one unit. In \\" the first
    // backslash escapes the second, so the search goes on at the quote, which is not taken as
    // escaped.
    for (std::size_t p = line.find('\\'); p != std::string_view::npos; p = line.find('\\', p + 2)) {
      if (p + 1 >= line.size()) break;
      char q = line[p + 1];
      char close = q == '(' ? ')' : q;
      if (q != '"' && q != '\'' && q != ')') continue;
      // Only the rest of the same line is searched. "a\" has no quote after the escaped one and
      // counts; "a\"b" has a closing quote at its end and does not.
      if (line.find(close, p + 2) == std::string_view::npos) return true;
    }
  }
  return false;
}

// A run of an even number of backslashes right before ")", "(", a quote or
// an apostrophe, with that closer (")" for "(") later in the text.
bool has_backslash_pairs_before_closer(const Document& d) {
  const std::string_view s = d.text;
  // The search starts again at the end of the last run, so p is always the first backslash of a
  // run and q - p the length of the whole run. As q is at least p + 2, the loop moves on each
  // time.
  for (std::size_t p = s.find("\\\\"); p != std::string_view::npos; p = s.find("\\\\", p)) {
    std::size_t q = p;
    while (q < s.size() && s[q] == '\\') ++q;
    // In a run of odd length the last backslash escapes the next character, so there is no
    // unescaped closer here. A run that ends the text has nothing after it to close.
    if ((q - p) % 2 != 0 || q >= s.size()) {
      p = q;
      continue;
    }
    // For (a\\) b) the run is 2 long and followed by ")", and another ")" comes later, so it
    // counts. For (a\\) alone no later closer exists and there is nothing a longer match could
    // reach.
    char closer = s[q] == '(' ? ')' : s[q];
    if ((closer == ')' || closer == '"' || closer == '\'') &&
        s.find(closer, q + 1) != std::string_view::npos)
      return true;
    p = q;
  }
  return false;
}

// A line that could hold a definition's title, with more after the title,
// one or two lines below a line with "]:".
bool has_title_line_after_definition(const Document& d) {
  std::vector<std::string_view> lines = lines_of(d.text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Two lines back are needed because a definition may put its destination on the line after the
    // label, and the title on the line after that.
    if (lines[i - 1].find("]:") == std::string_view::npos &&
        (i < 2 || lines[i - 2].find("]:") == std::string_view::npos))
      continue;
    std::string_view t = trim_spaces(lines[i]);
    while (!t.empty() && t[0] == '>') t = trim_spaces(t.substr(1));
    // The first character decides. Where the title ends and whether text follows it are not
    // examined, so a definition with a proper title on its own line counts too.
    if (!t.empty() && (t[0] == '"' || t[0] == '\'' || t[0] == '(')) return true;
  }
  return false;
}

bool has_box_after_task_marker(const Document& d) {
  const md::Tree& t = d.tree;
  for (std::uint32_t para : d.task_paragraphs) {
    std::string_view c = t.content(t.info(para));
    // The search starts at 3 to step over the task marker itself. For "[x] a [x]" it finds the
    // second box at 6. An unticked "[ ]" is not looked for, as only a ticked one changes the
    // result.
    std::string_view first = c.substr(0, c.find('\n'));
    if (first.find("[x]", 3) != std::string_view::npos ||
        first.find("[X]", 3) != std::string_view::npos)
      return true;
  }
  return false;
}

// A setext heading or table first in an item, whose first line begins with
// a task marker after the item's marker.
bool has_task_marker_heading(const Document& d) {
  const md::Tree& t = d.tree;
  // Goes by index, since first_child holds an index and has to be compared with that of the node.
  for (std::uint32_t i = 0; i < t.nodes.size(); ++i) {
    const md::Node& n = t.nodes[i];
    if ((n.kind != md::NodeKind::Heading && n.kind != md::NodeKind::Table) ||
        n.parent == md::kNone || t.nodes[n.parent].kind != md::NodeKind::Item ||
        t.nodes[n.parent].first_child != i)
      continue;
    // lines_of gives at least one line, so element 0 exists. The view points into d.text, not into
    // the temporary vector, and stays valid after this statement.
    std::string_view line =
        lines_of(std::string_view(d.text).substr(t.info(n.parent).src_start))[0];
    // The width of the item's marker is not known here, so each "[" on the line is tried. For "-
    // [x] Title" the first one fits: a box, then a space. A box further along the line counts as
    // well.
    for (std::size_t p = line.find('['); p != std::string_view::npos; p = line.find('[', p + 1)) {
      std::string_view c = line.substr(p);
      if (c.size() >= 4 && (c[1] == ' ' || c[1] == 'x' || c[1] == 'X') && c[2] == ']' &&
          md::is_space_tab(c[3]))
        return true;
    }
  }
  return false;
}

bool has_blank_after_thematic_break_in_item(const Document& d) {
  const md::Tree& t = d.tree;
  for (const md::Node& n : t.nodes) {
    // Only a break that is a direct child of the item counts, not one inside a block quote in it.
    if (n.kind == md::NodeKind::ThematicBreak && n.last_line_blank && n.parent != md::kNone &&
        t.nodes[n.parent].kind == md::NodeKind::Item)
      return true;
  }
  return false;
}

// In the text of one paragraph, heading or table cell: three or more runs
// of one delimiter character, of more than one length or one of them three
// or more long.
bool has_long_delimiter_runs(const Document& d) {
  for (std::string_view text : inline_texts(d)) {
    // Stars and underscores are counted apart, because a delimiter of one kind does not close the
    // other.
    for (char c : {'*', '_'}) {
      std::vector<std::size_t> runs;
      for (std::size_t p = 0; p < text.size();) {
        if (text[p] != c) {
          ++p;
          continue;
        }
        std::size_t e = p;
        while (e < text.size() && text[e] == c) ++e;
        runs.push_back(e - p);
        p = e;
      }
      // Up to two runs leave no openers to be missed. "*a* *b*" has four runs of 1, neither mixed
      // nor long, and passes. "*a **b* c*" has the lengths 1, 2, 1, 1, which are mixed, and
      // counts.
      if (runs.size() < 3) continue;
      bool mixed =
          std::any_of(runs.begin(), runs.end(), [&](std::size_t r) { return r != runs[0]; });
      bool long_run = std::any_of(runs.begin(), runs.end(), [](std::size_t r) { return r >= 3; });
      if (mixed || long_run) return true;
    }
  }
  return false;
}

// U+000B or U+000C within the 100 bytes after "](" or "]:".
bool has_vertical_space_in_link(const Document& d) {
  const std::string& s = d.text;
  for (std::size_t p = s.find(']'); p != std::string::npos; p = s.find(']', p + 1)) {
    if (p + 1 >= s.size() || (s[p + 1] != '(' && s[p + 1] != ':')) continue;
    // A fixed window stands in for working out where the link ends; substr cuts it short at the
    // end of the text. Vertical space in the text behind a short link may fall into the window and
    // count too.
    std::string_view after = std::string_view(s).substr(p + 2, 100);
    if (after.find_first_of("\x0b\x0c") != std::string_view::npos) return true;
  }
  return false;
}

bool has_definitions_first_in_item(const Document& d) {
  const md::Tree& t = d.tree;
  for (std::uint32_t i = 0; i < t.nodes.size(); ++i) {
    const md::Node& n = t.nodes[i];
    // An item that holds nothing but definitions does not count: there has to be a next block,
    // about which the parsers can disagree on whether it still belongs to the item.
    if (n.kind == md::NodeKind::Definitions && n.parent != md::kNone &&
        t.nodes[n.parent].kind == md::NodeKind::Item && t.nodes[n.parent].first_child == i &&
        n.next != md::kNone)
      return true;
  }
  return false;
}

bool has_break_after_definitions(const Document& d) {
  const md::Tree& t = d.tree;
  for (const md::Node& n : t.nodes) {
    // Only the block directly before the break is looked at. A blank line between the definitions
    // and the break, or a break written with stars, counts all the same.
    if (n.kind == md::NodeKind::ThematicBreak && n.prev != md::kNone &&
        t.nodes[n.prev].kind == md::NodeKind::Definitions)
      return true;
  }
  return false;
}

// A table in a container in the oracle's parse but not in the tool's, or an
// indented line beginning with a pipe below another line in a text with
// containers: the header line may be a lazy one.
bool has_table_header_in_container(const Document& d) {
  const md::Tree& t = d.tree;
  std::size_t tables = 0;
  for (const md::Node& n : t.nodes) {
    if (n.kind == md::NodeKind::Table && n.parent != md::kNone &&
        t.nodes[n.parent].kind != md::NodeKind::Document)
      ++tables;
  }
  // Equal counts do not settle it, because the same number of tables may have been built from
  // different header lines. The tests below go on in that case.
  if (tables != d.oracle_nested_tables) return true;
  bool containers = false;
  for (const md::Node& n : t.nodes) {
    // A nested table that continues a paragraph has its header row below other paragraph lines,
    // where that row may be a lazy one.
    if (n.kind == md::NodeKind::Table && t.blocks[n.data].continues_paragraph &&
        n.parent != md::kNone && t.nodes[n.parent].kind != md::NodeKind::Document)
      return true;
    containers = containers || n.kind == md::NodeKind::BlockQuote || n.kind == md::NodeKind::List;
  }
  // Without a block quote or list no line can be lazy, so the indentation of a pipe line means
  // nothing.
  if (!containers) return false;
  // Block-quote markers at the start of a line, and what follows them.
  // Also how far the text after them is indented (past one space that the
  // last marker takes).
  auto quotes = [](std::string_view line, std::string_view& rest, std::size_t& indent) {
    std::size_t n = 0;
    std::string_view raw = line;
    while (true) {
      std::string_view t = trim_spaces(raw);
      if (t.empty() || t[0] != '>') break;
      ++n;
      raw = t.substr(1);
      // Only one space goes with the marker. Taking more would hide the indentation that indent is
      // to report.
      if (!raw.empty() && raw[0] == ' ') raw.remove_prefix(1);
    }
    rest = trim_spaces(raw);
    std::size_t first = raw.find_first_not_of(" \t");
    indent = first == std::string_view::npos ? raw.size() : first;
    return n;
  };
  std::vector<std::string_view> lines = lines_of(d.text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view rest, before;
    std::size_t indent = 0, unused = 0;
    std::size_t here = quotes(lines[i], rest, indent);
    std::size_t above = quotes(lines[i - 1], before, unused);
    if (rest.empty() || rest[0] != '|' || before.empty()) continue;
    // Fewer quote markers than the line above means a lazy line: "> a" followed by "| b" has 0
    // against 1. An indented pipe line counts regardless of the markers, as it may be lazy in a
    // list item.
    if (here < above || indent > 0) return true;
  }
  return false;
}

bool has_line_ending_in_info(const Document& d) {
  for (const md::Node& n : d.tree.nodes) {
    if (n.kind != md::NodeKind::CodeBlock) continue;
    const std::string& info = d.tree.ext(d.tree.blocks[n.data]).info;
    // An info string stands on a single source line, so a line ending in it comes from a decoded
    // character reference such as &#10;.
    if (info.find_first_of("\n\r") != std::string::npos) return true;
  }
  return false;
}

bool has_vertical_space_by_box(const Document& d) {
  for (std::string_view box : {"[ ]", "[x]", "[X]"}) {
    for (std::size_t p = d.text.find(box); p != std::string::npos; p = d.text.find(box, p + 1)) {
      auto vertical = [&d](std::size_t i) {
        // Checks the upper bound itself, so p + 3 may lie at or past the end of the text.
        return i < d.text.size() && (d.text[i] == '\x0b' || d.text[i] == '\x0c');
      };
      if (vertical(p + 3) || (p > 0 && vertical(p - 1))) return true;
    }
  }
  return false;
}

// A task marker whose paragraph starts below its item's marker line.
bool has_task_marker_on_later_line(const Document& d) {
  const md::Tree& t = d.tree;
  for (std::uint32_t para : d.task_paragraphs) {
    std::uint32_t item = t.nodes[para].parent;
    // Equal starts mean that the paragraph begins on the line of the item's marker, as in
    // has_task_in_container.
    if (t.info(para).src_start != t.info(item).src_start) return true;
  }
  return false;
}

// Two backslashes before a pipe in a line that may be a table row.
bool has_backslash_pair_before_pipe(const Document& d) {
  // Three or more backslashes before a pipe match too, through the last two of them. Whether the
  // line belongs to a table is not asked.
  return d.text.find("\\\\|") != std::string::npos;
}

// In the text of one paragraph, heading or table cell: tilde runs of one
// and of two.
bool has_mixed_tilde_runs(const Document& d) {
  for (std::string_view text : inline_texts(d)) {
    bool one = false, two = false;
    for (std::size_t p = 0; p < text.size();) {
      if (text[p] != '~') {
        ++p;
        continue;
      }
      std::size_t e = p;
      while (e < text.size() && text[e] == '~') ++e;
      // Runs of three or more set neither flag, since strikethrough takes only one or two tildes.
      // The flags last for the whole text, so "~a~ ~~b~~" counts wherever its runs stand.
      one = one || e - p == 1;
      two = two || e - p == 2;
      p = e;
    }
    if (one && two) return true;
  }
  return false;
}

// In the text of a paragraph, heading or table cell: "][" and then only
// white space before the next "]".
bool has_blank_second_label(const Document& d) {
  for (std::string_view s : inline_texts(d)) {
    for (std::size_t p = s.find("]["); p != std::string_view::npos; p = s.find("][", p + 1)) {
      std::size_t q = p + 2;
      while (q < s.size() && md::is_blank_char(s[q])) ++q;
      // Asking for q > p + 2 leaves out "[a][]", a proper collapsed reference that both sides read
      // alike. "[a][ ]" has one blank and counts.
      if (q > p + 2 && q < s.size() && s[q] == ']') return true;
    }
  }
  return false;
}

// A destination in angle brackets after "](" or "]:" that holds a
// backslash before a line ending.
bool has_escaped_line_ending_in_pointy_destination(const Document& d) {
  const std::string& s = d.text;
  for (std::size_t p = s.find(']'); p != std::string::npos; p = s.find(']', p + 1)) {
    if (p + 1 >= s.size() || (s[p + 1] != '(' && s[p + 1] != ':')) continue;
    std::size_t q = p + 2;
    while (q < s.size() && md::is_blank_char(s[q])) ++q;
    if (q >= s.size() || s[q] != '<') continue;
    // The first step goes past the opening "<", which would otherwise end the loop at once.
    for (++q; q < s.size() && s[q] != '>' && s[q] != '<'; ++q) {
      if (s[q] == '\\' && q + 1 < s.size() && (s[q + 1] == '\n' || s[q + 1] == '\r')) return true;
    }
  }
  return false;
}

// "<" or "</", letters, and then U+000B or U+000C; or a tag on one line
// followed by one of them after any spaces and tabs.
bool has_vertical_space_after_tag_name(const Document& d) {
  const std::string& s = d.text;
  for (std::size_t p = s.find('<'); p != std::string::npos; p = s.find('<', p + 1)) {
    std::size_t q = p + 1;
    if (q < s.size() && s[q] == '/') ++q;
    std::size_t name = q;
    while (q < s.size() && md::is_ascii_alnum(s[q])) ++q;
    // Needs at least one letter or digit, so "<" directly followed by U+000B does not count.
    if (q > name && q < s.size() && (s[q] == '\x0b' || s[q] == '\x0c')) return true;
    // Whichever comes first decides: if it is the line feed, the tag does not close on its line
    // and the second form does not apply.
    std::size_t close = s.find_first_of(">\n", p);
    if (close == std::string::npos || s[close] != '>') continue;
    std::size_t after = close + 1;
    while (after < s.size() && md::is_space_tab(s[after])) ++after;
    if (after < s.size() && (s[after] == '\x0b' || s[after] == '\x0c')) return true;
  }
  return false;
}

// "<" and a scheme-like word with ":" whose text up to ">" holds "&".
bool has_reference_in_autolink(const Document& d) {
  const std::string& s = d.text;
  for (std::size_t p = s.find('<'); p != std::string::npos; p = s.find('<', p + 1)) {
    std::size_t q = p + 1;
    while (q < s.size() && (md::is_ascii_alnum(s[q]) || s[q] == '+' || s[q] == '.' || s[q] == '-'))
      ++q;
    if (q == p + 1 || q >= s.size() || s[q] != ':') continue;
    std::size_t close = s.find('>', q);
    // When there is no "&", find gives npos, which is greater than any valid close, so the
    // comparison also covers that case. "<mailto:a&amp;b>" counts; an "&" after the ">" does not.
    if (close != std::string::npos && s.find('&', q) < close) return true;
  }
  return false;
}

// A destination in angle brackets after "](" or "]:" that begins or ends
// with a space or tab.
bool has_spaced_pointy_destination(const Document& d) {
  const std::string& s = d.text;
  for (std::size_t p = s.find(']'); p != std::string::npos; p = s.find(']', p + 1)) {
    if (p + 1 >= s.size() || (s[p + 1] != '(' && s[p + 1] != ':')) continue;
    std::size_t q = p + 2;
    while (q < s.size() && md::is_blank_char(s[q])) ++q;
    if (q + 1 >= s.size() || s[q] != '<') continue;
    std::size_t close = s.find('>', q);
    // "<>" is an empty destination. It has no ends to look at, and s[close - 1] would be the "<"
    // itself.
    if (close == std::string::npos || close == q + 1) continue;
    if (md::is_space_tab(s[q + 1]) || md::is_space_tab(s[close - 1])) return true;
  }
  return false;
}

bool has_cdata_in_other_case(const Document& d) {
  const std::string& s = d.text;
  for (std::size_t p = s.find("<!["); p != std::string::npos; p = s.find("<![", p + 1)) {
    std::string word = s.substr(p + 3, 6);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Counts only if the six characters spell the word in some case but not in capitals:
    // "<![cdata[" matches and "<![CDATA[" does not. Near the end of the text word is shorter and
    // cannot be equal.
    if (word == "CDATA[" && s.compare(p + 3, 6, "CDATA[") != 0) return true;
  }
  return false;
}

// A task marker followed by "[" and, later in its paragraph, "]:".
bool has_definition_after_task_marker(const Document& d) {
  const md::Tree& t = d.tree;
  for (std::uint32_t para : d.task_paragraphs) {
    // Skips the three-character box that begins a task paragraph, then any blanks. "[x] [a]: b"
    // leaves "[a]: b" and counts.
    std::string_view c = t.content(t.info(para)).substr(3);
    while (!c.empty() && md::is_blank_char(c.front())) c.remove_prefix(1);
    if (!c.empty() && c[0] == '[' && c.find("]:") != std::string_view::npos) return true;
  }
  return false;
}

// A fence line holding a backslash before "&".
bool has_escaped_ampersand_on_fence_line(const Document& d) {
  for (std::string_view line : lines_of(d.text)) {
    if (line.find("\\&") == std::string_view::npos) continue;
    // The fence may stand anywhere on the line, which covers fences behind quote or list markers.
    if (line.find("```") != std::string_view::npos || line.find("~~~") != std::string_view::npos)
      return true;
  }
  return false;
}

// A backslash before "&" that begins the shape of a character reference
// ("\&gt;", "\&#62;"), in a text with a link destination or definition.
bool has_escaped_reference_in_link(const Document& d) {
  const std::string_view t = d.text;
  // Without either form there is no destination or title to differ in, so escaped references in
  // ordinary text do not matter.
  if (t.find("](") == std::string_view::npos && t.find("]:") == std::string_view::npos)
    return false;
  for (std::size_t at = t.find("\\&"); at != std::string_view::npos; at = t.find("\\&", at + 2)) {
    std::size_t i = at + 2;
    if (i < t.size() && t[i] == '#') ++i;
    const std::size_t name = i;
    while (i < t.size() && std::isalnum(static_cast<unsigned char>(t[i]))) ++i;
    // Asks for at least one letter or digit between "&" and ";". "\&gt;" and "\&#x3e;" count;
    // "\&;" and "\&gt" without its semicolon do not. The name itself is not looked up.
    if (i > name && i < t.size() && t[i] == ';') return true;
  }
  return false;
}

// A "<?" followed later by a question mark just before "?>": a processing
// instruction that ends in a question mark.
bool has_processing_instruction_ending_in_question_mark(const Document& d) {
  const std::size_t open = d.text.find("<?");
  return open != std::string_view::npos && d.text.find("?\?>", open + 2) != std::string_view::npos;
}

bool has_image_text_with_caret(const Document& d) {
  return d.text.find("![^") != std::string::npos;
}

// The document's text has its first byte-order mark taken off already.
bool starts_with_two_byte_order_marks(const Document& d) {
  return d.text.starts_with("\xEF\xBB\xBF");
}

bool has_table_in_item(const Document& d) {
  const md::Tree& t = d.tree;
  for (const md::Node& n : t.nodes) {
    // Only a table directly in an item counts. Unlike the skipping predicates, this one leaves the
    // document in the comparison and only loosens its lists.
    if (n.kind == md::NodeKind::Table && n.parent != md::kNone &&
        t.nodes[n.parent].kind == md::NodeKind::Item)
      return true;
  }
  return false;
}

bool has_table_after_definitions(const Document& d) {
  // References are asked for in the whole document, not in the paragraph above the table. A
  // definition elsewhere together with any table that continues a paragraph is enough.
  if (d.tree.references.empty()) return false;
  for (const md::Node& n : d.tree.nodes) {
    if (n.kind == md::NodeKind::Table && d.tree.blocks[n.data].continues_paragraph) return true;
  }
  return false;
}

bool has_definitions_in_item(const Document& d) {
  for (const md::Node& n : d.tree.nodes) {
    // The definitions may stand anywhere among the item's children, while
    // has_definitions_first_in_item wants them first and followed by another block.
    if (n.kind == md::NodeKind::Definitions && n.parent != md::kNone &&
        d.tree.nodes[n.parent].kind == md::NodeKind::Item)
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The rules. Form rules are carried out by the steps of markdown_diff.cpp
// that name them; the others by their predicate. "0.31.2" is the CommonMark
// version the tool follows; cmark-gfm 0.29 is older, and where it also
// disagrees with commonmark.js 0.31.2 on a text that is plainly ruled, the
// rule says "(a fault of cmark-gfm)".

constexpr RuleEntry kRules[] = {
    {{"table-form", Acts::Form,
      "the tool writes tables without line feeds between their tags, alignment as a style "
      "attribute and an empty tbody when there are no body rows; cmark-gfm uses line feeds, "
      "align attributes and no tbody"},
     nullptr},
    {{"task-box-form", Acts::Form,
      "the tool writes <input disabled=\"\" type=\"checkbox\"/> and a line feed at the start of "
      "the item's first paragraph; cmark-gfm writes its own input form and a space before the "
      "paragraph"},
     nullptr},
    {{"no-line-feed-before-html-and-tables", Acts::Form,
      "the tool's line-feed rule gives raw HTML blocks and tables no line feed in front of them "
      "(after <li> or a tight paragraph); cmark-gfm writes one"},
     nullptr},
    {{"quote-in-text", Acts::Form,
      "the tool escapes only &, < and > in text; cmark-gfm also writes &quot; (compared with "
      "&quot; outside tags read as a quote)"},
     nullptr},
    {{"apostrophe-in-attributes", Acts::Form,
      "the tool writes ' as &#39; in attribute values; cmark-gfm writes it as it is"},
     nullptr},
    {{"caret-in-urls", Acts::Form,
      "the tool's URL escaping keeps ^ as it is; cmark-gfm writes %5E (compared with %5E in tags "
      "read as ^)"},
     nullptr},
    {{"code-language-white-space", Acts::Form,
      "the tool's code language is the info string up to its first space; cmark-gfm first trims "
      "tabs and line endings (a decoded &#10;) off it, also cuts at them, and writes no class "
      "when nothing is left (compared with both trimmed and cut so)"},
     nullptr},
    {{"lazy-line-indentation", Acts::Form,
      "a lazy continuation line loses its leading spaces and tabs like every paragraph line; "
      "cmark-gfm 0.29 keeps them where they follow a backslash line break or start what is left "
      "of a paragraph after definitions (a fault of cmark-gfm; its text nodes are trimmed there)"},
     nullptr},
    {{"footnotes", Acts::Skip,
      "the tool writes footnote definitions where they stand, in its own form; cmark-gfm gathers "
      "them at the end in another (the unit tests cover footnotes)"},
     has_footnotes},
    {{"heading-attributes", Acts::Skip,
      "a trailing {...} group on a heading is the tool's extension; cmark-gfm has none"},
     has_heading_group},
    {{"declaration-forms", Acts::Skip,
      "a 0.31.2 declaration is <! and any ASCII letter up to the next >; 0.29 wants upper-case "
      "letters and then white space"},
     has_new_declaration_form},
    {{"numeric-reference-digits", Acts::Skip,
      "0.31.2 allows at most 7 decimal or 6 hexadecimal digits in a numeric character reference; "
      "cmark-gfm 0.29 takes 8 of either"},
     has_long_numeric_reference},
    {{"comment-forms", Acts::Skip,
      "0.31.2 accepts <!--> and <!---> and comments holding -- or ending with -; 0.29 does not"},
     has_new_comment_form},
    {{"textarea", Acts::Skip,
      "0.31.2 adds textarea to the raw-text elements that start and end HTML blocks of the first "
      "kind; 0.29 has pre, script and style only"},
     has_textarea},
    {{"symbols-as-punctuation", Acts::Skip,
      "0.31.2 counts Unicode symbols (S categories) as punctuation for delimiter runs; 0.29 only "
      "the P categories"},
     has_symbol_next_to_delimiter},
    {{"control-in-destination", Acts::Skip,
      "a link destination holds no ASCII control character, U+007F included in 0.31.2; "
      "cmark-gfm 0.29 takes form feeds, vertical tabs, U+007F and the like in one"},
     has_control_in_destination},
    {{"unbalanced-parenthesis-destination", Acts::Skip,
      "a destination holds parentheses only in balanced pairs unless escaped; cmark-gfm 0.29 "
      "takes an unclosed ( (a fault of cmark-gfm)"},
     has_unbalanced_destination},
    {{"backtick-memo", Acts::Skip,
      "after a backtick string that nothing closes, cmark-gfm 0.29 remembers the last closer "
      "of each length wrongly and leaves later code spans unmatched (a fault of cmark-gfm)"},
     has_backtick_run_after_unclosed},
    {{"long-backtick-string", Acts::Skip,
      "a backtick string of any length opens a code span that a string of the same length "
      "closes; cmark-gfm 0.29 gives up on strings longer than 80 backticks, the size of its "
      "table of closers (a fault of cmark-gfm)"},
     has_long_backtick_string},
    {{"tilde-next-to-delimiter", Acts::Skip,
      "cmark-gfm 0.29 does not take a tilde next to a * or _ run as the punctuation character "
      "it is when it decides whether the run opens or closes emphasis (a fault of cmark-gfm)"},
     has_tilde_next_to_delimiter},
    {{"tasks-in-containers", Acts::Skip,
      "cmark-gfm 0.29 finds no task marker in an item inside a block quote or one opened on the "
      "line of an enclosing item"},
     has_task_in_container},
    {{"task-marker-alone-on-its-line", Acts::Skip,
      "the task marker is the start of the item's first paragraph, which the next lines "
      "continue; cmark-gfm 0.29 takes the marker off first and reads the next lines as new "
      "blocks (an indented line as code)"},
     has_task_marker_alone},
    {{"fence-offset-after-tab", Acts::Skip,
      "a fence's indentation is counted in columns, also when a container took part of a tab; "
      "cmark-gfm 0.29 counts bytes and removes less from the content lines (a fault of "
      "cmark-gfm)"},
     has_tab_before_fence},
    {{"lone-tag-in-lazy-line", Acts::Skip,
      "a complete tag alone on its line cannot interrupt a paragraph, so it continues one in a "
      "block quote or list item lazily; cmark-gfm 0.29 ends the container and starts an HTML "
      "block there (a fault of cmark-gfm)"},
     has_lone_tag_after_nested_lines},
    {{"empty-item-then-spaces-line", Acts::Skip,
      "an item may begin with one blank line at most: one that began empty ends at the next "
      "blank line, also one holding spaces up to its content column; cmark-gfm 0.29 keeps it "
      "open across such a line (a fault of cmark-gfm)"},
     has_empty_item_then_spaces_line},
    {{"table-vertical-space", Acts::Skip,
      "only spaces and tabs are white space in block structure; cmark-gfm's table scanner also "
      "takes U+000B and U+000C in delimiter rows and before cell text"},
     has_table_line_with_vertical_space},
    {{"lazy-line-indentation-in-spans", Acts::Skip,
      "lazy-line-indentation inside a code span, raw HTML or a definition, where cmark-gfm's "
      "tree cannot be trimmed: a paragraph or heading with a backtick, < or [ whose raw text in "
      "cmark-gfm keeps the leading white space of a line"},
     has_indented_line_in_span},
    {{"escaped-quote-in-title", Acts::Skip,
      "a title whose closing quote is escaped is not closed; cmark-gfm 0.29 closes it there and "
      "takes the backslash as the title (a fault of cmark-gfm)"},
     has_escaped_quote_without_closer},
    {{"title-with-text-after", Acts::Skip,
      "a definition whose title on the next line is followed by more text ends before the "
      "title, which stays paragraph text; cmark-gfm 0.29 keeps the title as well (a fault of "
      "cmark-gfm)"},
     has_title_line_after_definition},
    {{"later-box-ticks", Acts::Skip,
      "cmark-gfm 0.29 ticks a task item whose text holds [x] later on the marker's line (a "
      "fault of cmark-gfm)"},
     has_box_after_task_marker},
    {{"task-marker-in-setext-heading", Acts::Skip,
      "a task marker begins a paragraph, so an item whose first paragraph became a setext "
      "heading or a table has none; cmark-gfm 0.29 takes the marker off before they form"},
     has_task_marker_heading},
    {{"blank-after-thematic-break", Acts::Skip,
      "a blank line after a thematic break in a list item separates blocks, so the list is "
      "loose; cmark-gfm 0.29 does not count it (0.31.2 and commonmark.js do)"},
     has_blank_after_thematic_break_in_item},
    {{"definitions-before-table", Acts::Skip,
      "the lines of a paragraph above a table's header row are a paragraph of their own, and "
      "link reference definitions at its start are taken off it; cmark-gfm 0.29 keeps them as "
      "paragraph text"},
     has_table_after_definitions},
    {{"openers-bottom", Acts::Skip,
      "cmark-gfm 0.29 keeps one lower bound per delimiter character when it looks for openers, "
      "not one per length modulo 3 and closing ability as 0.31.2 does, and so misses some "
      "openers among long runs (a fault of cmark-gfm)"},
     has_long_delimiter_runs},
    {{"vertical-space-in-links", Acts::Skip,
      "only spaces, tabs and one line ending separate a link's destination, title and "
      "parentheses; cmark-gfm 0.29 also takes U+000B and U+000C there"},
     has_vertical_space_in_link},
    {{"item-opened-by-definitions", Acts::Skip,
      "an item whose first line is a link reference definition does not begin with a blank "
      "line, so two blank lines do not end it; cmark-gfm 0.29 drops the definition first and "
      "then takes the item for one that began empty"},
     has_definitions_first_in_item},
    {{"underline-below-definitions", Acts::Skip,
      "a --- below lines that were all link reference definitions underlines nothing and is a "
      "thematic break; cmark-gfm 0.29 leaves it as paragraph text"},
     has_break_after_definitions},
    {{"task-marker-on-later-line", Acts::Skip,
      "a task marker begins the item's first paragraph, also one that starts on the line after "
      "the item's marker; cmark-gfm 0.29 looks for it on the marker's line only"},
     has_task_marker_on_later_line},
    {{"backslash-pair-before-pipe", Acts::Skip,
      "in a table row the tool reads \\\\| as an escaped backslash and a cell boundary; "
      "cmark-gfm reads the pipe as escaped (left for the table work to settle)"},
     has_backslash_pair_before_pipe},
    {{"line-ending-in-info", Acts::Skip,
      "code-language-white-space where the info string holds a decoded line ending: the tool "
      "cuts at the first space, cmark-gfm trims the line ending and then cuts, which no "
      "rewriting of the tool's form can follow"},
     has_line_ending_in_info},
    {{"task-marker-vertical-space", Acts::Skip,
      "a task marker follows the item's marker and spaces and is followed by a space or tab; "
      "cmark-gfm 0.29 also takes U+000B or U+000C before or after it"},
     has_vertical_space_by_box},
    {{"tilde-run-lengths", Acts::Skip,
      "a tilde closer pairs with the nearest opener of its own length, looking past runs of the "
      "other length; cmark-gfm 0.29 tries only the nearest tilde run and gives up on a length "
      "mismatch (unsettled by the GFM spec; the tool's reading kept)"},
     has_mixed_tilde_runs},
    {{"blank-second-label", Acts::Skip,
      "[a][ ] holds no second label (a label needs a character other than white space), so [a] "
      "is a shortcut reference followed by the text [ ]; cmark-gfm 0.29 reads a collapsed "
      "reference and commonmark.js no link at all"},
     has_blank_second_label},
    {{"line-ending-in-pointy-destination", Acts::Skip,
      "a destination in angle brackets holds no line ending, a backslash before one included; "
      "cmark-gfm 0.29 takes an escaped one (a fault of cmark-gfm)"},
     has_escaped_line_ending_in_pointy_destination},
    {{"vertical-space-after-block-tag", Acts::Skip,
      "an HTML block of the sixth kind starts with a tag name followed by a space, a tab, the "
      "line end, > or />, one of the seventh kind is a tag followed by spaces and tabs only; "
      "cmark-gfm 0.29 (and commonmark.js, whose \\s matches them) also takes U+000B or U+000C "
      "there"},
     has_vertical_space_after_tag_name},
    {{"reference-in-autolink", Acts::Skip,
      "an autolink is taken as it is written; cmark-gfm 0.29 decodes character references in "
      "it (a fault of cmark-gfm)"},
     has_reference_in_autolink},
    {{"spaced-pointy-destination", Acts::Skip,
      "a destination in angle brackets keeps the spaces at its ends (%20); cmark-gfm 0.29 trims "
      "them (a fault of cmark-gfm)"},
     has_spaced_pointy_destination},
    {{"cdata-case", Acts::Skip,
      "<![CDATA[ is matched as written; cmark-gfm 0.29 also takes it in other cases (a fault of "
      "cmark-gfm)"},
     has_cdata_in_other_case},
    {{"definition-after-task-marker", Acts::Skip,
      "the task marker starts its paragraph, so a [label]: after it is paragraph text; "
      "cmark-gfm 0.29 takes the marker off first and reads a link reference definition there"},
     has_definition_after_task_marker},
    {{"escaped-ampersand-in-info", Acts::Skip,
      "in an info string \\& is a literal & that starts no character reference; cmark-gfm 0.29 "
      "takes the escapes off first and then decodes the reference (a fault of cmark-gfm)"},
     has_escaped_ampersand_on_fence_line},
    {{"escaped-ampersand-in-links", Acts::Skip,
      "in a link destination or title \\& is a literal & that starts no character reference; "
      "cmark-gfm 0.29 decodes the references of a destination or title before it takes the "
      "escapes off (a fault of cmark-gfm; the same as in info strings)"},
     has_escaped_reference_in_link},
    {{"question-mark-before-instruction-end", Acts::Skip,
      "a processing instruction is \"<?\", any text without \"?>\", then \"?>\", so \"<?a?\?>\" "
      "is one; cmark-gfm 0.29 finds no end when a question mark comes just before it (a "
      "fault of cmark-gfm)"},
     has_processing_instruction_ending_in_question_mark},
    {{"backslash-pairs-before-title-end", Acts::Skip,
      "backslash escapes are read from the left, so in (a\\\\) the ) ends the title and in "
      "(a\\\\() the ( is unescaped, which a title in parentheses may not hold; cmark-gfm 0.29 "
      "matches the longest title it can, taking a backslash as text so that the last one "
      "escapes the ( or ) and a later ) ends the title (a fault of cmark-gfm)"},
     has_backslash_pairs_before_closer},
    {{"caret-in-image-text", Acts::Skip,
      "without a footnote of that label, ![^a][b] is an image whose text is ^a, as CommonMark "
      "reads it; cmark-gfm's footnote extension takes [^ as the start of a footnote reference "
      "and leaves the ! as text"},
     has_image_text_with_caret},
    {{"second-byte-order-mark", Acts::Skip,
      "only the byte-order mark that opens the text is taken off; a second one is text, as "
      "U+FEFF at the start of any later block is; cmark-gfm 0.29 takes off both"},
     starts_with_two_byte_order_marks},
    {{"lazy-table-header", Acts::Skip,
      "a lazy continuation line is never a table's header row (as on GitHub); cmark-gfm 0.29 "
      "takes one, and keeps such a line's indentation as an empty first cell"},
     has_table_header_in_container},
    {{"table-in-item-looseness", Acts::LooseLists,
      "cmark-gfm 0.29 makes a list holding a table in one of its items loose without any blank "
      "line (a fault of cmark-gfm)"},
     has_table_in_item},
    {{"definitions-count-for-looseness", Acts::LooseLists,
      "0.31.2 (section 5.3) counts a link reference definition as a block when it decides "
      "whether a list is loose; cmark-gfm 0.29 drops it first"},
     has_definitions_in_item},
};

}  // namespace

// The table is a constant with static lifetime, so the span stays valid for the whole run. An
// entry's index in it is the one that rule() takes.
std::span<const RuleEntry> rule_table() {
  return kRules;
}

std::size_t rule_count() {
  return std::size(kRules);
}

// i must be below rule_count(); it is not checked here. The reference points into the constant
// table and does not expire.
const Rule& rule(std::size_t i) {
  return kRules[i].rule;
}

}  // namespace mddiff
