#include "markdown/block_parser.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "markdown/options.h"
#include "markdown/syntax.h"

namespace tavok::md {
namespace {

constexpr int kTabStop = 4;

// Columns from `column` (never negative) to the next tab stop.
inline int columns_to_tab_stop(int column) {
  return kTabStop - static_cast<int>(static_cast<unsigned>(column) % kTabStop);
}
constexpr int kCodeIndent = 4;

bool ieq_prefix(std::string_view s, std::size_t pos, std::string_view word) {
  if (s.size() - std::min(pos, s.size()) < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = s[pos + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

bool icontains(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i + word.size() <= s.size(); ++i) {
    if (s[i] == '<' && ieq_prefix(s, i, word)) return true;
  }
  return false;
}

// Tag names that start an HTML block of the sixth kind, sorted.
constexpr std::array<std::string_view, 62> kBlockTags = {
    "address",  "article",  "aside",    "base",       "basefont", "blockquote", "body",   "caption",
    "center",   "col",      "colgroup", "dd",         "details",  "dialog",     "dir",    "div",
    "dl",       "dt",       "fieldset", "figcaption", "figure",   "footer",     "form",   "frame",
    "frameset", "h1",       "h2",       "h3",         "h4",       "h5",         "h6",     "head",
    "header",   "hr",       "html",     "iframe",     "legend",   "li",         "link",   "main",
    "menu",     "menuitem", "nav",      "noframes",   "ol",       "optgroup",   "option", "p",
    "param",    "search",   "section",  "summary",    "table",    "tbody",      "td",     "tfoot",
    "th",       "thead",    "title",    "tr",         "track",    "ul"};

// The kind (1 to 6) of HTML block that starts at line[pos], or 0.
int html_block_start(std::string_view line, std::size_t pos) {
  if (pos >= line.size() || line[pos] != '<') return 0;
  std::size_t p = pos + 1;
  auto ends_tag = [&](std::size_t q, bool allow_slash) {
    if (q >= line.size()) return true;
    char c = line[q];
    if (c == ' ' || c == '\t' || c == '>') return true;
    return allow_slash && c == '/' && q + 1 < line.size() && line[q + 1] == '>';
  };
  for (std::string_view w : {"pre", "script", "style", "textarea"}) {
    if (ieq_prefix(line, p, w) && ends_tag(p + w.size(), false)) return 1;
  }
  if (line.substr(p, 3) == "!--") return 2;
  if (p < line.size() && line[p] == '?') return 3;
  if (line.substr(p, 8) == "![CDATA[") return 5;
  if (p + 1 < line.size() && line[p] == '!' && is_ascii_alpha(line[p + 1])) return 4;
  if (p < line.size() && line[p] == '/') ++p;
  std::size_t q = p;
  char name[16];
  while (q < line.size() && is_ascii_alnum(line[q]) && q - p < 15) {
    char c = line[q];
    name[q - p] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    ++q;
  }
  if (q == p || (q < line.size() && is_ascii_alnum(line[q]))) return 0;
  std::string_view n(name, q - p);
  if (std::binary_search(kBlockTags.begin(), kBlockTags.end(), n) && ends_tag(q, true)) return 6;
  return 0;
}

bool html_block_start_7(std::string_view line, std::size_t pos) {
  if (pos >= line.size() || line[pos] != '<') return false;
  std::size_t end = scan_open_tag(line, pos);
  if (end != 0) {
    // The raw-text elements open blocks of the first kind, not this one.
    std::size_t q = pos + 1;
    std::string name;
    while (q < line.size() && (is_ascii_alnum(line[q]) || line[q] == '-')) {
      char c = line[q++];
      name.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
    }
    if (name == "pre" || name == "script" || name == "style" || name == "textarea") return false;
  } else {
    end = scan_closing_tag(line, pos);
    if (end == 0) return false;
  }
  for (std::size_t i = end; i < line.size(); ++i) {
    if (!is_space_tab(line[i])) return false;
  }
  return true;
}

bool html_block_ends(int kind, std::string_view line) {
  switch (kind) {
    case 1:
      return icontains(line, "</pre>") || icontains(line, "</script>") ||
             icontains(line, "</style>") || icontains(line, "</textarea>");
    case 2:
      return line.find("-->") != std::string_view::npos;
    case 3:
      return line.find("?>") != std::string_view::npos;
    case 4:
      return line.find('>') != std::string_view::npos;
    case 5:
      return line.find("]]>") != std::string_view::npos;
    default:
      return false;
  }
}

// Setext underline at line[pos]: 1 for "=", 2 for "-", else 0.
int setext_level(std::string_view line, std::size_t pos) {
  if (pos >= line.size()) return 0;
  char c = line[pos];
  if (c != '=' && c != '-') return 0;
  std::size_t p = pos;
  while (p < line.size() && line[p] == c) ++p;
  while (p < line.size() && is_space_tab(line[p])) ++p;
  if (p != line.size()) return 0;
  return c == '=' ? 1 : 2;
}

bool is_thematic_break(std::string_view line, std::size_t pos) {
  if (pos >= line.size()) return false;
  char c = line[pos];
  if (c != '*' && c != '-' && c != '_') return false;
  int count = 0;
  for (std::size_t p = pos; p < line.size(); ++p) {
    if (line[p] == c) {
      ++count;
    } else if (!is_space_tab(line[p])) {
      return false;
    }
  }
  return count >= 3;
}

// ATX heading opener at line[pos]: the level, and `after` past the hashes.
int atx_level(std::string_view line, std::size_t pos, std::size_t& after) {
  std::size_t p = pos;
  while (p < line.size() && line[p] == '#' && p - pos < 7) ++p;
  std::size_t n = p - pos;
  if (n == 0 || n > 6) return 0;
  if (p < line.size() && !is_space_tab(line[p])) return 0;
  after = p;
  return static_cast<int>(n);
}

// Opening code fence at line[pos]: its length, or 0.
int fence_open(std::string_view line, std::size_t pos) {
  if (pos >= line.size()) return 0;
  char c = line[pos];
  if (c != '`' && c != '~') return 0;
  std::size_t p = pos;
  while (p < line.size() && line[p] == c) ++p;
  std::size_t n = p - pos;
  if (n < 3) return 0;
  if (c == '`' && line.find('`', p) != std::string_view::npos) return 0;
  return static_cast<int>(n);
}

// Closing fence at line[pos] of character c: its length, or 0.
int fence_close(std::string_view line, std::size_t pos, char c) {
  std::size_t p = pos;
  while (p < line.size() && line[p] == c) ++p;
  std::size_t n = p - pos;
  if (n < 3) return 0;
  while (p < line.size() && is_space_tab(line[p])) ++p;
  return p == line.size() ? static_cast<int>(n) : 0;
}

// Footnote definition opener "[^label]:" at line[pos]; sets the label and
// `after` past the colon.
bool footnote_definition_start(std::string_view line, std::size_t pos, std::string_view& label,
                               std::size_t& after) {
  if (line.substr(pos, 2) != "[^") return false;
  // The label follows the rules of link labels: no unescaped brackets,
  // not only whitespace, at most 999 characters.
  std::size_t p = pos + 2;
  bool nonblank = false;
  while (p < line.size() && line[p] != ']') {
    if (line[p] == '[') return false;
    if (!is_blank_char(line[p])) nonblank = true;
    if (line[p] == '\\' && p + 1 < line.size()) ++p;
    ++p;
  }
  if (!nonblank || p + 1 >= line.size() || line[p] != ']' || line[p + 1] != ':') return false;
  if (p - pos - 2 > 999) return false;
  label = line.substr(pos + 2, p - pos - 2);
  after = p + 2;
  return true;
}

std::size_t count_row_cells(std::string_view row) {
  return for_each_cell(row, [](std::size_t, std::size_t) {});
}

// Delimiter row at line[pos]: its column alignments, or an empty vector.
std::vector<Align> delimiter_row(std::string_view line, std::size_t pos) {
  std::vector<Align> aligns;
  std::size_t p = pos, e = line.size();
  while (e > p && is_space_tab(line[e - 1])) --e;
  bool pipe = false;
  if (p < e && line[p] == '|') {
    ++p;
    pipe = true;
  }
  while (p < e) {
    while (p < e && is_space_tab(line[p])) ++p;
    bool left = false, right = false;
    if (p < e && line[p] == ':') {
      left = true;
      ++p;
    }
    std::size_t dashes = p;
    while (p < e && line[p] == '-') ++p;
    if (p == dashes) return {};
    if (p < e && line[p] == ':') {
      right = true;
      ++p;
    }
    while (p < e && is_space_tab(line[p])) ++p;
    aligns.push_back(left && right ? Align::Center
                     : left        ? Align::Left
                     : right       ? Align::Right
                                   : Align::None);
    if (p < e) {
      if (line[p] != '|') return {};
      pipe = true;
      ++p;
    }
  }
  if (aligns.empty()) return {};
  if (!pipe && aligns.size() == 1 && line[pos] != ':' && line[e - 1] != ':') {
    // A bare run of hyphens is a setext underline or a thematic break.
    return {};
  }
  return aligns;
}

// The bytes that a block opener at most three columns in begins with:
// quotes, headings, fences, HTML, setext underlines, thematic breaks,
// footnote definitions, list markers and table delimiter rows. A line that
// begins with any other byte (most do) opens nothing.
constexpr std::array<bool, 256> make_block_start() {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view(">#`~<=-*_+[|:0123456789")) t[c] = true;
  return t;
}
constexpr auto kBlockStart = make_block_start();

class BlockParser {
 public:
  BlockParser(std::string_view text, Tree& tree) : text_(text), t_(tree) {}

  void run() {
    root_ = t_.add_block(NodeKind::Document);
    tip_ = root_;
    std::size_t pos = 0;
    while (pos < text_.size()) {
      // A line ends at a line feed, a carriage return or both in that order.
      // Each search stops at the line's end, so that every form of line
      // ending costs one pass over the text.
      std::size_t e = find_any_of<'\n', '\r'>(text_, pos);
      std::size_t next = e;
      if (e < text_.size())
        next += (text_[e] == '\r' && e + 1 < text_.size() && text_[e + 1] == '\n') ? 2 : 1;
      previous_line_start_ = line_start_;
      line_start_ = pos;
      line_end_ = next;
      process_line(text_.substr(pos, e - pos));
      pos = next;
    }
    while (tip_ != kNone && tip_ != root_) tip_ = finalize(tip_);
    finalize(root_);
  }

 private:
  std::string_view text_;
  Tree& t_;
  std::uint32_t root_ = 0;
  std::uint32_t tip_ = 0;

  // The current line and the scanning state within it.
  std::string_view line_;
  std::size_t line_start_ = 0;
  std::size_t previous_line_start_ = 0;
  std::size_t line_end_ = 0;
  std::size_t offset_ = 0;
  int column_ = 0;
  std::size_t first_nonspace_ = 0;
  int first_nonspace_column_ = 0;
  int indent_ = 0;
  bool blank_ = false;
  bool partially_consumed_tab_ = false;
  // The line was taken whole by a block opener (fence, delimiter row).
  bool line_consumed_ = false;

  // For "*", "-" and "_": one past the last byte of the line that is neither
  // that character nor a space or tab, so that many nested list markers on
  // one line do not rescan it for a thematic break.
  bool break_tails_known_ = false;
  // Empty cells that short table rows have been padded with so far. Short
  // rows under a wide header would otherwise turn a small text into an
  // enormous table; past this many, a row ends its table instead.
  static constexpr std::size_t kMaxPaddingCells = std::size_t{1} << 19;
  std::size_t padding_cells_ = 0;

  bool table_row_fits(std::uint32_t table) {
    std::size_t columns = t_.ext(t_.info(table)).aligns.size();
    std::size_t cells = count_row_cells(line_.substr(std::min(first_nonspace_, line_.size())));
    if (cells == 0) return false;
    std::size_t padding = cells < columns ? columns - cells : 0;
    if (padding_cells_ + padding > kMaxPaddingCells) return false;
    padding_cells_ += padding;
    return true;
  }

  // The container that the last line reached when it was blank.
  std::uint32_t blank_container_ = kNone;
  std::array<std::size_t, 3> break_tails_{};

  bool thematic_break_at(std::size_t pos) {
    if (pos >= line_.size()) return false;
    char c = line_[pos];
    int slot = c == '*' ? 0 : c == '-' ? 1 : c == '_' ? 2 : -1;
    if (slot < 0) return false;
    if (!break_tails_known_) {
      break_tails_known_ = true;
      const char marks[3] = {'*', '-', '_'};
      for (int i = 0; i < 3; ++i) {
        std::size_t e = line_.size();
        while (e > 0 && (line_[e - 1] == marks[i] || is_space_tab(line_[e - 1]))) --e;
        break_tails_[static_cast<std::size_t>(i)] = e;
      }
    }
    if (break_tails_[static_cast<std::size_t>(slot)] > pos) return false;
    return is_thematic_break(line_, pos);
  }

  NodeKind kind(std::uint32_t n) const { return t_.nodes[n].kind; }

  char peek(std::size_t i) const { return i < line_.size() ? line_[i] : '\n'; }

  void find_first_nonspace() {
    if (first_nonspace_ <= offset_) {
      int chars_to_tab = columns_to_tab_stop(column_);
      first_nonspace_ = offset_;
      first_nonspace_column_ = column_;
      while (first_nonspace_ < line_.size()) {
        char c = line_[first_nonspace_];
        if (c == ' ') {
          ++first_nonspace_;
          ++first_nonspace_column_;
          if (--chars_to_tab == 0) chars_to_tab = kTabStop;
        } else if (c == '\t') {
          ++first_nonspace_;
          first_nonspace_column_ += chars_to_tab;
          chars_to_tab = kTabStop;
        } else {
          break;
        }
      }
    }
    indent_ = first_nonspace_column_ - column_;
    blank_ = first_nonspace_ >= line_.size();
  }

  void advance(int count, bool columns) {
    while (count > 0 && offset_ < line_.size()) {
      char c = line_[offset_];
      if (c == '\t') {
        int chars_to_tab = columns_to_tab_stop(column_);
        if (columns) {
          partially_consumed_tab_ = chars_to_tab > count;
          int step = std::min(count, chars_to_tab);
          column_ += step;
          offset_ += partially_consumed_tab_ ? 0 : 1;
          count -= step;
        } else {
          partially_consumed_tab_ = false;
          column_ += chars_to_tab;
          offset_ += 1;
          count -= 1;
        }
      } else {
        partially_consumed_tab_ = false;
        offset_ += 1;
        column_ += 1;
        count -= 1;
      }
    }
  }

  void advance_to(std::size_t pos) { advance(static_cast<int>(pos - offset_), false); }

  // The paragraph whose last line so far was a lazy continuation line: that
  // line did not reach the paragraph's container, so it cannot be the
  // header row of a table that the container holds.
  std::uint32_t lazy_paragraph_ = kNone;

  // Adds the rest of the line to leaf n. A leaf whose lines so far follow
  // each other unchanged in the text, each ended by a line feed (a
  // top-level paragraph, a fenced block), is kept as a range of the text
  // instead of a copy.
  void add_line(std::uint32_t n) {
    lazy_paragraph_ = kNone;
    BlockInfo& b = t_.info(n);
    std::size_t from = line_start_ + std::min(offset_, line_.size());
    bool ends_in_lf = line_end_ == line_start_ + line_.size() + 1 && text_[line_end_ - 1] == '\n';
    if (!partially_consumed_tab_ && ends_in_lf &&
        (b.content_size == 0 ||
         (b.content_in_source && b.content_start + b.content_size == from))) {
      if (b.content_size == 0) b.content_start = from;
      b.content_in_source = true;
      b.content_size += line_end_ - from;
      return;
    }
    auto& arena = t_.arena;
    if (b.content_size == 0) {
      b.content_start = arena.size();
      b.content_in_source = false;
    } else if (b.content_in_source) {
      std::size_t start = arena.size();
      arena.append(text_.substr(b.content_start, b.content_size));
      b.content_start = start;
      b.content_in_source = false;
    }
    std::size_t before = arena.size();
    if (partially_consumed_tab_) {
      ++offset_;
      int chars_to_tab = columns_to_tab_stop(column_);
      arena.append(static_cast<std::size_t>(chars_to_tab), ' ');
    }
    if (offset_ < line_.size()) arena.append(line_.data() + offset_, line_.size() - offset_);
    arena.push_back('\n');
    b.content_size += arena.size() - before;
  }

  static bool can_contain(NodeKind parent, NodeKind child) {
    switch (parent) {
      case NodeKind::Document:
      case NodeKind::BlockQuote:
      case NodeKind::Item:
      case NodeKind::FootnoteDefinition:
        return child != NodeKind::Item;
      case NodeKind::List:
        return child == NodeKind::Item;
      default:
        return false;
    }
  }

  static bool accepts_lines(NodeKind k) {
    return k == NodeKind::Paragraph || k == NodeKind::Heading || k == NodeKind::CodeBlock ||
           k == NodeKind::HtmlBlock || k == NodeKind::Table;
  }

  std::uint32_t add_child(std::uint32_t parent, NodeKind k) {
    while (!can_contain(kind(parent), k)) parent = finalize(parent);
    std::uint32_t n = t_.add_block(k);
    t_.append_child(parent, n);
    BlockInfo& b = t_.info(n);
    b.src_start = line_start_;
    b.src_end = line_end_;
    return n;
  }

  // One line of the text, in three phases: the open containers it
  // continues, the blocks it opens, and the text it adds to the container
  // reached.
  void process_line(std::string_view line) {
    begin_line(line);
    const std::size_t first_new_node = t_.nodes.size();
    const bool whitespace_only = std::all_of(line_.begin(), line_.end(), is_space_tab);
    Matched m = match_open_containers(whitespace_only);
    if (m.line_done) return;
    const std::uint32_t last_matched = m.container;
    std::uint32_t container = open_new_blocks(m.container, m.all_matched);
    add_text_to_container(container, last_matched, first_new_node, whitespace_only);
    note_top_level_end();
  }

  void begin_line(std::string_view line) {
    line_ = line;
    offset_ = 0;
    column_ = 0;
    first_nonspace_ = 0;
    first_nonspace_column_ = 0;
    indent_ = 0;
    blank_ = false;
    partially_consumed_tab_ = false;
    line_consumed_ = false;
    break_tails_known_ = false;
  }

  struct Matched {
    std::uint32_t container;  // the deepest open container the line continues
    bool all_matched;         // every open container was continued
    bool line_done;           // the line closed a fenced code block
  };

  // How the line continues the open container `container`.
  enum class Continuation { No, Yes, LineDone };

  Continuation continues(std::uint32_t container) {
    switch (kind(container)) {
      case NodeKind::BlockQuote:
        if (indent_ <= 3 && peek(first_nonspace_) == '>') {
          advance(indent_ + 1, true);
          if (is_space_tab(peek(offset_))) advance(1, true);
          return Continuation::Yes;
        }
        break;
      case NodeKind::Item: {
        const BlockInfo& b = t_.info(container);
        if (blank_ && t_.nodes[container].first_child == kNone) {
          // An item that began with a blank line ends at a second one, also
          // when that line holds spaces or tabs up to the content column.
        } else if (indent_ >= b.marker_offset + b.padding) {
          advance(b.marker_offset + b.padding, true);
          return Continuation::Yes;
        } else if (blank_) {
          advance_to(first_nonspace_);
          return Continuation::Yes;
        }
        break;
      }
      case NodeKind::FootnoteDefinition:
        if (indent_ >= kCodeIndent) {
          advance(kCodeIndent, true);
          return Continuation::Yes;
        } else if (blank_) {
          advance_to(first_nonspace_);
          return Continuation::Yes;
        }
        break;
      case NodeKind::CodeBlock: {
        BlockInfo& b = t_.info(container);
        if (!b.fenced) {
          if (indent_ >= kCodeIndent) {
            advance(kCodeIndent, true);
            return Continuation::Yes;
          } else if (blank_) {
            advance_to(first_nonspace_);
            return Continuation::Yes;
          }
        } else {
          int close = 0;
          if (indent_ <= 3 && peek(first_nonspace_) == b.fence_char) {
            close = fence_close(line_, first_nonspace_, b.fence_char);
          }
          if (close >= b.fence_length) {
            b.src_end = line_end_;
            tip_ = finalize(container);
            note_top_level_end();
            return Continuation::LineDone;
          }
          int i = b.fence_offset;
          while (i > 0 && is_space_tab(peek(offset_))) {
            advance(1, true);
            --i;
          }
          return Continuation::Yes;
        }
        break;
      }
      case NodeKind::HtmlBlock: {
        int k = t_.info(container).html_kind;
        return blank_ && (k == 6 || k == 7) ? Continuation::No : Continuation::Yes;
      }
      case NodeKind::Paragraph:
        return blank_ ? Continuation::No : Continuation::Yes;
      case NodeKind::Table:
        return !blank_ && table_row_fits(container) ? Continuation::Yes : Continuation::No;
      case NodeKind::List:
        // A list goes on as long as one of its items does.
        return Continuation::Yes;
      default:
        break;
    }
    return Continuation::No;
  }

  Matched match_open_containers(bool whitespace_only) {
    std::uint32_t container = root_;
    bool all_matched = true;
    bool skip_walk = whitespace_only && blank_container_ != kNone && tip_ == blank_container_;
    if (skip_walk) {
      // A blank line after a blank line ends in the same container: every
      // container on the way continued the first one and nothing opened
      // since. Skipping the walk keeps many blank lines in deep lists linear.
      container = blank_container_;
      all_matched = false;
    }
    blank_container_ = kNone;
    while (!skip_walk) {
      std::uint32_t last = t_.nodes[container].last_child;
      if (last == kNone || !t_.nodes[last].open) break;
      container = last;
      find_first_nonspace();
      Continuation c = continues(container);
      if (c == Continuation::LineDone) return {container, false, true};
      const bool matched = c == Continuation::Yes;
      if (!matched) {
        container = t_.nodes[container].parent;
        all_matched = false;
        break;
      }
    }
    return {container, all_matched, false};
  }

  // Opens the blocks that start on the line inside `container`; returns
  // the innermost one (or `container` when none starts).
  std::uint32_t open_new_blocks(std::uint32_t container, bool all_matched) {
    bool maybe_lazy = kind(tip_) == NodeKind::Paragraph;

    while (kind(container) != NodeKind::CodeBlock && kind(container) != NodeKind::HtmlBlock) {
      find_first_nonspace();
      bool indented = indent_ >= kCodeIndent;
      char c = peek(first_nonspace_);
      std::size_t after = 0;
      int n = 0;
      std::string_view label;
      std::uint32_t table = kNone;
      if (!indented && !kBlockStart[static_cast<unsigned char>(c)]) break;
      NodeKind ck = kind(container);
      if (!indented && c == '>') {
        advance(static_cast<int>(first_nonspace_ + 1 - offset_), false);
        if (is_space_tab(peek(offset_))) advance(1, true);
        container = add_child(container, NodeKind::BlockQuote);
      } else if (!indented && c == '#' && (n = atx_level(line_, first_nonspace_, after)) > 0) {
        advance_to(after);
        container = add_child(container, NodeKind::Heading);
        t_.info(container).level = n;
        find_first_nonspace();
        advance_to(first_nonspace_);
      } else if (!indented && (n = fence_open(line_, first_nonspace_)) > 0) {
        container = add_child(container, NodeKind::CodeBlock);
        BlockInfo& b = t_.info(container);
        b.fenced = true;
        b.fence_char = c;
        b.fence_length = n;
        b.fence_offset = static_cast<int>(first_nonspace_column_ - column_);
        std::size_t p = first_nonspace_ + static_cast<std::size_t>(n);
        std::size_t e = line_.size();
        while (p < e && is_space_tab(line_[p])) ++p;
        while (e > p && is_space_tab(line_[e - 1])) --e;
        append_unescaped(t_.ext(b).info, line_.substr(p, e - p));
        advance_to(line_.size());
        line_consumed_ = true;
      } else if (!indented && c == '<' &&
                 (n = html_start_kind(ck != NodeKind::Paragraph && !maybe_lazy)) > 0) {
        container = add_child(container, NodeKind::HtmlBlock);
        t_.info(container).html_kind = n;
      } else if (!indented && ck == NodeKind::Paragraph &&
                 (n = setext_level(line_, first_nonspace_)) > 0 && resolve_references(container)) {
        // An underline below lines that were all link reference definitions
        // underlines nothing: "===" is then paragraph text and "---" a
        // thematic break.
        t_.nodes[container].kind = NodeKind::Heading;
        BlockInfo& b = t_.info(container);
        b.level = n;
        b.setext = true;
        advance_to(line_.size());
      } else if (!indented && !(ck == NodeKind::Paragraph && !all_matched) &&
                 thematic_break_at(first_nonspace_)) {
        container = add_child(container, NodeKind::ThematicBreak);
        advance_to(line_.size());
      } else if (kMarkdownOptions.footnotes && !indented && c == '[' &&
                 footnote_definition_start(line_, first_nonspace_, label, after)) {
        std::string lab(label);
        advance_to(after);
        container = add_child(container, NodeKind::FootnoteDefinition);
        BlockInfo& b = t_.info(container);
        t_.ext(b).label = std::move(lab);
        if (t_.keep_definitions) t_.footnotes[normalize_label(t_.ext(b).label)] = true;
      } else if (!indented && (n = list_marker(ck == NodeKind::Paragraph)) > 0) {
        start_list_item(container, n);
      } else if (indented && !maybe_lazy && !blank_) {
        advance(kCodeIndent, true);
        container = add_child(container, NodeKind::CodeBlock);
      } else if (kMarkdownOptions.tables && !indented && ck == NodeKind::Paragraph &&
                 (table = try_table(container)) != kNone) {
        container = table;
        advance_to(line_.size());
        line_consumed_ = true;
      } else {
        break;
      }
      if (accepts_lines(kind(container))) break;
      maybe_lazy = false;
    }
    return container;
  }

  void add_text_to_container(std::uint32_t container, std::uint32_t last_matched,
                             std::size_t first_new_node, bool whitespace_only) {
    // The rest of the line is text for the container reached.
    find_first_nonspace();
    if (blank_ && !line_consumed_ && t_.nodes[container].last_child != kNone) {
      Node& lc = t_.nodes[t_.nodes[container].last_child];
      lc.last_line_blank = true;
      if (lc.ends_blank >= 0) lc.ends_blank = 1;
    }
    NodeKind ck = kind(container);
    bool last_line_blank = blank_ && !line_consumed_ && ck != NodeKind::BlockQuote &&
                           ck != NodeKind::Heading && ck != NodeKind::ThematicBreak &&
                           !(ck == NodeKind::CodeBlock && t_.info(container).fenced) &&
                           !(ck == NodeKind::Item && t_.nodes[container].first_child == kNone &&
                             t_.info(container).src_start == line_start_);
    t_.nodes[container].last_line_blank = last_line_blank;
    // Only the containers that this line continued can still say that their
    // last line was blank; those opened on it do not, and the walk goes on
    // past them (a blank line inside a nested item would otherwise go on
    // counting for the outer item once a deeper list opens below it).
    for (std::uint32_t p = t_.nodes[container].parent; p != kNone; p = t_.nodes[p].parent) {
      if (!t_.nodes[p].last_line_blank) {
        if (p >= first_new_node) continue;
        break;
      }
      t_.nodes[p].last_line_blank = false;
    }

    if (tip_ != last_matched && container == last_matched && !blank_ &&
        kind(tip_) == NodeKind::Paragraph) {
      // Lazy continuation of a paragraph: like any paragraph line, it loses
      // its leading spaces and tabs (they would otherwise show inside code
      // spans and raw HTML).
      advance_to(first_nonspace_);
      add_line(tip_);
      lazy_paragraph_ = tip_;
    } else {
      while (tip_ != last_matched) tip_ = finalize(tip_);
      ck = kind(container);
      if (line_consumed_) {
        // The opener took the whole line.
      } else if (ck == NodeKind::CodeBlock) {
        add_line(container);
      } else if (ck == NodeKind::HtmlBlock) {
        add_line(container);
        int k = t_.info(container).html_kind;
        if (k >= 1 && k <= 5 &&
            html_block_ends(k, line_.substr(std::min(first_nonspace_, line_.size())))) {
          t_.info(container).src_end = line_end_;
          container = finalize(container);
        }
      } else if (blank_) {
        // Nothing to add.
      } else if (ck == NodeKind::Heading || ck == NodeKind::Paragraph || ck == NodeKind::Table) {
        if (ck != NodeKind::Heading || !t_.info(container).setext) {
          advance_to(first_nonspace_);
          add_line(container);
        }
      } else if (ck != NodeKind::ThematicBreak) {
        container = add_child(container, NodeKind::Paragraph);
        advance_to(first_nonspace_);
        add_line(container);
      }
      tip_ = container;
      NodeKind k = kind(container);
      if (whitespace_only &&
          (k == NodeKind::Item || k == NodeKind::List || k == NodeKind::FootnoteDefinition)) {
        blank_container_ = container;
      }
    }
  }

  // The top-level block still open (or closed by this line) reaches to the
  // end of this line.
  void note_top_level_end() {
    std::uint32_t last = t_.nodes[root_].last_child;
    if (last == kNone) return;
    BlockInfo& b = t_.info(last);
    if (t_.nodes[last].open) b.src_end = line_end_;
  }

  // The kind of HTML block starting at the first non-space, or 0; the
  // seventh kind (any complete tag alone on its line) cannot interrupt a
  // paragraph, lazy continuation included.
  int html_start_kind(bool seventh_allowed) const {
    int k = html_block_start(line_, first_nonspace_);
    if (k == 0 && seventh_allowed && html_block_start_7(line_, first_nonspace_)) k = 7;
    return k;
  }

  // List marker at the first non-space: its width, with the marker data
  // left in pending_.
  BlockInfo pending_;
  int list_marker(bool interrupts_paragraph) {
    std::size_t pos = first_nonspace_;
    std::size_t p = pos;
    char c = peek(p);
    pending_ = BlockInfo{};
    if (c == '*' || c == '-' || c == '+') {
      ++p;
      if (!is_blank_char(peek(p))) return 0;
      if (interrupts_paragraph) {
        std::size_t i = p;
        while (is_space_tab(peek(i))) ++i;
        if (i >= line_.size()) return 0;
      }
      pending_.ordered = false;
      pending_.marker = c;
    } else if (is_ascii_digit(c)) {
      std::uint32_t start = 0;
      int digits = 0;
      do {
        start = start * 10 + static_cast<std::uint32_t>(peek(p) - '0');
        ++p;
        ++digits;
      } while (digits < 9 && is_ascii_digit(peek(p)));
      if (interrupts_paragraph && start != 1) return 0;
      c = peek(p);
      if (c != '.' && c != ')') return 0;
      ++p;
      if (!is_blank_char(peek(p))) return 0;
      if (interrupts_paragraph) {
        std::size_t i = p;
        while (is_space_tab(peek(i))) ++i;
        if (i >= line_.size()) return 0;
      }
      pending_.ordered = true;
      pending_.marker = c;
      pending_.start_number = start;
    } else {
      return 0;
    }
    return static_cast<int>(p - pos);
  }

  void start_list_item(std::uint32_t& container, int matched) {
    advance_to(first_nonspace_ + static_cast<std::size_t>(matched));
    bool saved_tab = partially_consumed_tab_;
    std::size_t saved_offset = offset_;
    int saved_column = column_;
    while (column_ - saved_column <= 5 && is_space_tab(peek(offset_))) advance(1, true);
    int i = column_ - saved_column;
    if (i >= 5 || i < 1 || offset_ >= line_.size()) {
      pending_.padding = matched + 1;
      offset_ = saved_offset;
      column_ = saved_column;
      partially_consumed_tab_ = saved_tab;
      if (i > 0) advance(1, true);
    } else {
      pending_.padding = matched + i;
    }
    pending_.marker_offset = indent_;
    bool same_list = false;
    if (kind(container) == NodeKind::List) {
      const BlockInfo& l = t_.info(container);
      same_list = l.ordered == pending_.ordered && l.marker == pending_.marker;
    }
    if (!same_list) {
      container = add_child(container, NodeKind::List);
      BlockInfo& l = t_.info(container);
      l.ordered = pending_.ordered;
      l.marker = pending_.marker;
      l.start_number = pending_.start_number;
    }
    container = add_child(container, NodeKind::Item);
    BlockInfo& it = t_.info(container);
    it.marker_offset = pending_.marker_offset;
    it.padding = pending_.padding;
    it.ordered = pending_.ordered;
    it.marker = pending_.marker;
  }

  // Turns the paragraph's last line and this delimiter row into a table;
  // earlier lines stay a paragraph (which may turn out to hold only link
  // reference definitions and vanish). Returns the table, or kNone.
  std::uint32_t try_table(std::uint32_t para) {
    if (para == lazy_paragraph_) return kNone;
    std::vector<Align> aligns = delimiter_row(line_, first_nonspace_);
    if (aligns.empty()) return kNone;
    BlockInfo& b = t_.info(para);
    std::string_view content = t_.content(b);
    std::size_t end = content.size();
    if (end > 0 && content[end - 1] == '\n') --end;
    std::size_t start = content.rfind('\n', end == 0 ? 0 : end - 1);
    start = (start == std::string::npos || start >= end) ? 0 : start + 1;
    std::string_view header = content.substr(start, end - start);
    if (count_row_cells(header) != aligns.size()) return kNone;
    // A paragraph's lines are consecutive, so its last is the line before.
    std::size_t header_src = previous_line_start_;
    if (start == 0) {
      // The whole paragraph is the header.
      t_.nodes[para].kind = NodeKind::Table;
      t_.ext(b).aligns = std::move(aligns);
      b.src_start = header_src;
      return para;
    }
    std::size_t header_start = b.content_start + start;
    std::size_t header_size = b.content_size - start;
    b.content_size = start;
    std::uint32_t parent = t_.nodes[para].parent;
    b.src_end = header_src;
    finalize(para);
    std::uint32_t table = add_child(parent, NodeKind::Table);
    BlockInfo& tb = t_.info(table);
    tb.content_start = header_start;
    tb.content_size = header_size;
    tb.content_in_source = t_.info(para).content_in_source;
    t_.ext(tb).aligns = std::move(aligns);
    tb.src_start = header_src;
    tb.continues_paragraph = true;
    return table;
  }

  // Takes the link reference definitions off the start of a paragraph;
  // false when nothing else is left.
  bool resolve_references(std::uint32_t para) {
    BlockInfo& b = t_.info(para);
    std::string_view content = t_.content(b);
    std::size_t used = parse_reference_definitions(content);
    if (used > 0) {
      // The top-level range keeps the definition lines: the first line left,
      // sliced out alone, could read as another block (a list item, an
      // indented code line) although here it continues a paragraph.
      b.content_start += used;
      b.content_size -= used;
      b.after_definitions = true;
      content.remove_prefix(used);
    }
    for (char c : content) {
      if (!is_blank_char(c)) return true;
    }
    return false;
  }

  std::size_t parse_reference_definitions(std::string_view s) {
    std::size_t consumed = 0;
    while (consumed < s.size()) {
      std::size_t n = parse_one_reference(s, consumed);
      if (n == 0) break;
      consumed = n;
    }
    return consumed;
  }

  // One definition at s[pos]: the offset after it, or 0.
  std::size_t parse_one_reference(std::string_view s, std::size_t pos) {
    std::size_t p = pos;
    while (p < s.size() && is_space_tab(s[p])) ++p;
    std::size_t label_end;
    std::string_view label;
    if (!scan_link_label(s, p, label_end, label)) return 0;
    if (label_end >= s.size() || s[label_end] != ':') return 0;
    bool nl;
    p = skip_spaces_one_newline(s, label_end + 1, nl);
    std::size_t dest_end;
    std::string_view dest;
    if (!scan_link_destination(s, p, dest_end, dest)) return 0;
    if (dest_end == p) return 0;  // empty destination without brackets
    std::size_t after_dest = dest_end;
    std::size_t q = skip_spaces_one_newline(s, dest_end, nl);
    std::size_t title_end = 0;
    std::string_view title;
    bool has_title = false;
    std::size_t end = 0;
    if (q > dest_end && scan_link_title(s, q, title_end, title)) {
      std::size_t r = title_end;
      while (r < s.size() && is_space_tab(s[r])) ++r;
      if (r >= s.size() || s[r] == '\n') {
        has_title = true;
        end = r < s.size() ? r + 1 : r;
      }
    }
    if (!has_title) {
      std::size_t r = after_dest;
      while (r < s.size() && is_space_tab(s[r])) ++r;
      if (r < s.size() && s[r] != '\n') return 0;
      end = r < s.size() ? r + 1 : r;
    }
    if (!t_.keep_definitions) return end;
    std::string key = normalize_label(label);
    if (!key.empty() && t_.references.find(key) == t_.references.end()) {
      LinkInfo li;
      append_unescaped(li.url, dest);
      if (has_title) append_unescaped(li.title, title);
      t_.references.emplace(std::move(key), std::move(li));
    }
    return end;
  }

  static bool ends_with_blank_line(const Tree& t, std::uint32_t n) {
    while (n != kNone) {
      if (t.nodes[n].ends_blank >= 0) return t.nodes[n].ends_blank == 1;
      if (t.nodes[n].last_line_blank) return true;
      NodeKind k = t.nodes[n].kind;
      if (k != NodeKind::List && k != NodeKind::Item) return false;
      n = t.nodes[n].last_child;
    }
    return false;
  }

  // Closes block n and returns its parent.
  std::uint32_t finalize(std::uint32_t n) {
    Node& node = t_.nodes[n];
    node.open = false;
    std::uint32_t parent = node.parent;
    switch (node.kind) {
      case NodeKind::Paragraph:
        if (!resolve_references(n)) node.kind = NodeKind::Definitions;
        break;
      case NodeKind::CodeBlock: {
        BlockInfo& b = t_.info(n);
        if (!b.fenced) {
          std::string_view c = t_.content(b);
          std::size_t e = c.size();
          while (e > 0 && is_blank_char(c[e - 1])) --e;
          if (e == 0) {
            b.content_size = 0;
          } else {
            std::size_t nl = c.find('\n', e);
            b.content_size = nl == std::string::npos ? c.size() : nl + 1;
          }
        }
        break;
      }
      case NodeKind::List: {
        bool tight = true;
        for (std::uint32_t item = node.first_child; item != kNone && tight;
             item = t_.nodes[item].next) {
          if (t_.nodes[item].last_line_blank && t_.nodes[item].next != kNone) {
            tight = false;
            break;
          }
          for (std::uint32_t sub = t_.nodes[item].first_child; sub != kNone;
               sub = t_.nodes[sub].next) {
            if ((t_.nodes[item].next != kNone || t_.nodes[sub].next != kNone) &&
                ends_with_blank_line(t_, sub)) {
              tight = false;
              break;
            }
          }
        }
        t_.info(n).tight = tight;
        // Remembered so that enclosing lists need not walk down again.
        t_.nodes[n].ends_blank = ends_with_blank_line(t_, n) ? 1 : 0;
        break;
      }
      case NodeKind::Item:
        t_.nodes[n].ends_blank = ends_with_blank_line(t_, n) ? 1 : 0;
        break;
      case NodeKind::Table:
        settle_table(n);
        break;
      default:
        break;
    }
    return parent;
  }

  // The renderer cuts a table's lines into cells as it writes them, and
  // writes a cell that holds "\|" (shown as "|") over its own text: a table
  // kept as a range of the text that has one becomes a copy.
  void settle_table(std::uint32_t table) {
    BlockInfo& tb = t_.info(table);
    if (!tb.content_in_source) return;
    std::string_view content = t_.content(tb);
    if (content.find("\\|") == std::string_view::npos) return;
    std::size_t start = t_.arena.size();
    t_.arena.append(content);
    tb.content_start = start;
    tb.content_in_source = false;
  }
};

}  // namespace

void parse_blocks(std::string_view text, Tree& tree) {
  tree.source = text;
  BlockParser parser(text, tree);
  parser.run();
}

}  // namespace tavok::md
