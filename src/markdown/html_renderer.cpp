#include "markdown/html_renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <unordered_map>

#include "markdown/inline_parser.h"
#include "markdown/syntax.h"

namespace tavok::md {
namespace {

using namespace std::string_view_literals;

// The entity that each byte escaped in text or attributes is written as.
constexpr std::array<std::uint8_t, 256> make_escapes() {
  std::array<std::uint8_t, 256> t{};
  t['&'] = 1;
  t['<'] = 2;
  t['>'] = 3;
  t['"'] = 4;
  t['\''] = 5;
  return t;
}
constexpr auto kEscapes = make_escapes();
constexpr std::string_view kEscapeForms[] = {"", "&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};

template <char... Bytes>
void escape_with(std::string& out, std::string_view s) {
  std::size_t run = 0;
  for (std::size_t i = find_any_of<Bytes...>(s, 0); i < s.size();
       i = find_any_of<Bytes...>(s, run)) {
    out.append(s.data() + run, i - run);
    out.append(kEscapeForms[kEscapes[static_cast<unsigned char>(s[i])]]);
    run = i + 1;
  }
  out.append(s.data() + run, s.size() - run);
}

void escape_text(std::string& out, std::string_view s) {
  escape_with<'&', '<', '>'>(out, s);
}
void escape_attr(std::string& out, std::string_view s) {
  escape_with<'&', '<', '>', '"', '\''>(out, s);
}

constexpr std::array<bool, 256> make_url_safe() {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (unsigned char c : std::string_view("!#$%()*+,-./:;=?@^_~")) t[c] = true;
  return t;
}
constexpr auto kUrlSafe = make_url_safe();

void escape_url(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (kUrlSafe[c]) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    if (c == '&') {
      out.append("&amp;");
    } else if (c == '\'') {
      out.append("&#x27;");
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
}

void append_number(std::string& out, std::uint64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

class Renderer {
 public:
  Renderer(Tree& tree, LeafInlines& inlines, std::string& out)
      : t_(tree), out_(out), inlines_(inlines) {}

  // Writes the top-level blocks one by one; what a block used is given
  // back once it is written.
  void run() {
    for (std::uint32_t top = t_.nodes[0].first_child; top != kNone;) {
      out_ahead_.cover(out_.data(), out_.capacity(), out_.size(), &pages_);
      write_block(top);
      top = t_.nodes[top].next;
      if (top != kNone) t_.release_before(top, content_end_, &pages_);
    }
  }

  void write_block(std::uint32_t top) {
    std::uint32_t n = top;
    for (;;) {
      if (enter(n) && t_.nodes[n].first_child != kNone) {
        n = t_.nodes[n].first_child;
        continue;
      }
      while (n != top && t_.nodes[n].next == kNone) {
        n = t_.nodes[n].parent;
        leave(n);
      }
      if (n == top) return;
      n = t_.nodes[n].next;
    }
  }

 private:
  Tree& t_;
  std::string& out_;
  LeafInlines& inlines_;
  // What the tree gives back, for the output's next pages.
  PagePool pages_;
  PrefaultAhead out_ahead_;
  // The table being written, and whether its head row is.
  std::uint32_t table_ = kNone;
  bool head_ = false;
  // The end of the content that blocks written so far have used.
  std::size_t content_end_ = 0;
  std::unordered_map<std::string, std::uint64_t> footnotes_;

  // A literal's length is known where it is written.
  template <std::size_t N>
  void put(const char (&literal)[N]) {
    out_.append(literal, N - 1);
  }

  void cr() {
    if (!out_.empty() && out_.back() != '\n') out_.push_back('\n');
  }

  std::uint64_t footnote_number(std::string_view label) {
    auto [it, added] = footnotes_.emplace(normalize_label(label), footnotes_.size() + 1);
    return it->second;
  }

  bool in_tight_list(std::uint32_t paragraph) const {
    std::uint32_t item = t_.nodes[paragraph].parent;
    if (item == kNone || t_.nodes[item].kind != NodeKind::Item) return false;
    std::uint32_t list = t_.nodes[item].parent;
    return list != kNone && t_.info(list).tight;
  }

  // Opens node n; true when its children follow and leave(n) closes it.
  bool enter(std::uint32_t n) {
    const bool children = t_.nodes[n].kind >= NodeKind::Text ? open_inline(n) : open_block(n);
    if (!children) return false;
    if (t_.nodes[n].first_child == kNone) leave(n);
    return true;
  }

  // Writes an inline node, or opens one that has children (true).
  bool open_inline(std::uint32_t n) {
    const Node& node = t_.nodes[n];
    switch (node.kind) {
      case NodeKind::Text:
        escape_text(out_, node.text());
        return false;
      case NodeKind::SoftBreak:
        out_.push_back('\n');
        return false;
      case NodeKind::LineBreak:
        put("<br />\n");
        return false;
      case NodeKind::Code:
        put("<code>");
        escape_text(out_, node.text());
        put("</code>");
        return false;
      case NodeKind::HtmlInline:
        out_.append(node.text());
        return false;
      case NodeKind::Emphasis:
        put("<em>");
        return true;
      case NodeKind::Strong:
        put("<strong>");
        return true;
      case NodeKind::Strikethrough:
        put("<del>");
        return true;
      case NodeKind::Link:
        open_link(t_.links[node.data]);
        return true;
      case NodeKind::Image:
        image(n);
        return false;
      case NodeKind::FootnoteReference:
        footnote_reference(node.text());
        return false;
      case NodeKind::TaskMarker:
        out_.append(node.text().empty()
                        ? "<input disabled=\"\" type=\"checkbox\"/>\n"
                        : "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n");
        return false;
      default:
        return false;  // blocks are opened by open_block
    }
  }

  // Writes a block, or opens one that has children (true). Its inlines are
  // parsed here, as it is reached.
  bool open_block(std::uint32_t n) {
    const NodeKind kind = t_.nodes[n].kind;
    if (kind != NodeKind::Document) {
      const BlockInfo& b = t_.info(n);
      if (b.content_size > 0 && !b.content_in_source)
        content_end_ = std::max(content_end_, b.content_start + b.content_size);
    }
    if (has_inlines(kind)) inlines_.parse(n);
    switch (kind) {
      case NodeKind::Paragraph:
        if (!in_tight_list(n)) {
          cr();
          put("<p>");
        }
        return true;
      case NodeKind::Heading:
        open_heading(t_.info(n));
        return true;
      case NodeKind::BlockQuote:
        cr();
        put("<blockquote>\n");
        return true;
      case NodeKind::CodeBlock:
        code_block(t_.info(n));
        return false;
      case NodeKind::HtmlBlock:
        out_.append(t_.content(t_.info(n)));
        return false;
      case NodeKind::Definitions:
        return false;
      case NodeKind::List:
        open_list(t_.info(n));
        return true;
      case NodeKind::Item:
        cr();
        put("<li>");
        return true;
      case NodeKind::ThematicBreak:
        cr();
        put("<hr />\n");
        return false;
      case NodeKind::FootnoteDefinition:
        open_footnote_definition(t_.info(n));
        return true;
      case NodeKind::Table:
        write_table(n);
        return false;
      case NodeKind::TableCell:
        open_cell(table_, head_, t_.info(n).column);
        return true;
      case NodeKind::Document:
        return true;
      default:
        return false;  // inlines are written by open_inline
    }
  }

  void open_link(const LinkInfo& l) {
    put("<a href=\"");
    escape_url(out_, l.url);
    if (!l.title.empty()) {
      put("\" title=\"");
      escape_attr(out_, l.title);
    }
    put("\">");
  }

  void footnote_reference(std::string_view label) {
    put("<sup class=\"footnote-reference\"><a href=\"#");
    escape_attr(out_, label);
    put("\">");
    append_number(out_, footnote_number(label));
    put("</a></sup>");
  }

  void open_heading(const BlockInfo& b) {
    cr();
    put("<h");
    append_number(out_, static_cast<std::uint64_t>(b.level));
    const BlockExtra& ext = t_.ext(b);
    if (!ext.id.empty()) {
      put(" id=\"");
      escape_attr(out_, ext.id);
      out_.push_back('"');
    }
    if (!ext.classes.empty()) {
      put(" class=\"");
      for (std::size_t i = 0; i < ext.classes.size(); ++i) {
        if (i > 0) out_.push_back(' ');
        escape_attr(out_, ext.classes[i]);
      }
      out_.push_back('"');
    }
    for (const auto& [name, value] : ext.attributes) {
      out_.push_back(' ');
      escape_attr(out_, name);
      put("=\"");
      escape_attr(out_, value);
      out_.push_back('"');
    }
    out_.push_back('>');
  }

  void code_block(const BlockInfo& b) {
    cr();
    std::string_view lang = t_.ext(b).info;
    lang = lang.substr(0, lang.find(' '));
    if (lang.empty()) {
      put("<pre><code>");
    } else {
      put("<pre><code class=\"language-");
      escape_attr(out_, lang);
      put("\">");
    }
    escape_text(out_, t_.content(b));
    put("</code></pre>\n");
  }

  void open_list(const BlockInfo& b) {
    cr();
    if (!b.ordered) {
      put("<ul>\n");
    } else if (b.start_number == 1) {
      put("<ol>\n");
    } else {
      put("<ol start=\"");
      append_number(out_, b.start_number);
      put("\">\n");
    }
  }

  void open_footnote_definition(const BlockInfo& b) {
    cr();
    put("<div class=\"footnote-definition\" id=\"");
    escape_attr(out_, t_.ext(b).label);
    put("\"><sup class=\"footnote-definition-label\">");
    append_number(out_, footnote_number(t_.ext(b).label));
    put("</sup>");
  }

  static bool has_inlines(NodeKind k) {
    return k == NodeKind::Paragraph || k == NodeKind::Heading || k == NodeKind::TableCell;
  }

  void leave(std::uint32_t n) {
    close(n);
    if (has_inlines(t_.nodes[n].kind)) inlines_.release(n);
  }

  void close(std::uint32_t n) {
    const Node& node = t_.nodes[n];
    switch (node.kind) {
      case NodeKind::Emphasis:
        put("</em>");
        break;
      case NodeKind::Strong:
        put("</strong>");
        break;
      case NodeKind::Strikethrough:
        put("</del>");
        break;
      case NodeKind::Link:
        put("</a>");
        break;
      case NodeKind::Paragraph:
        if (!in_tight_list(n)) put("</p>\n");
        break;
      case NodeKind::Heading:
        put("</h");
        append_number(out_, static_cast<std::uint64_t>(t_.info(n).level));
        put(">\n");
        break;
      case NodeKind::BlockQuote:
        put("</blockquote>\n");
        break;
      case NodeKind::List:
        out_.append(t_.info(n).ordered ? "</ol>\n"sv : "</ul>\n"sv);
        break;
      case NodeKind::Item:
        put("</li>\n");
        break;
      case NodeKind::FootnoteDefinition:
        put("</div>\n");
        break;
      case NodeKind::TableCell:
        out_.append(head_ ? "</th>"sv : "</td>"sv);
        break;
      default:
        break;
    }
  }

  void open_cell(std::uint32_t table, bool head, std::uint32_t col) {
    out_.append(head ? "<th"sv : "<td"sv);
    const BlockInfo& tb = t_.info(table);
    Align a = col < t_.ext(tb).aligns.size() ? t_.ext(tb).aligns[col] : Align::None;
    switch (a) {
      case Align::Left:
        put(" style=\"text-align: left\">");
        break;
      case Align::Center:
        put(" style=\"text-align: center\">");
        break;
      case Align::Right:
        put(" style=\"text-align: right\">");
        break;
      case Align::None:
        out_.push_back('>');
        break;
    }
  }

  // Writes a table, cutting its lines into rows and cells as it goes: one
  // cell node, added for the table and dropped after it, takes the text of
  // each cell in turn, so that a long table holds no node per cell.
  void write_table(std::uint32_t table) {
    const BlockInfo& tb = t_.info(table);
    const bool in_source = tb.content_in_source;
    const std::size_t base = tb.content_start;
    const std::string_view content =
        (in_source ? t_.source : std::string_view(t_.arena)).substr(base, tb.content_size);
    const std::size_t columns = t_.ext(tb).aligns.size();
    const std::size_t node_mark = t_.nodes.size();
    const std::size_t block_mark = t_.blocks.size();
    std::uint32_t cell = t_.add_block(NodeKind::TableCell);
    t_.nodes[cell].parent = table;
    t_.nodes[cell].open = false;
    table_ = table;
    head_ = true;
    put("<table>");
    for (std::size_t p = 0; p < content.size();) {
      std::size_t nl = std::min(content.find('\n', p), content.size());
      std::string_view row = content.substr(p, nl - p);
      out_.append(head_ ? "<thead><tr>"sv : "<tr>"sv);
      std::uint32_t column = 0;
      for_each_cell(row, [&](std::size_t b, std::size_t e) {
        if (column >= columns) return;
        BlockInfo& cb = t_.info(cell);
        cb.column = column++;
        cb.content_in_source = in_source;
        cb.content_start = base + p + b;
        cb.content_size = in_source ? e - b : unescape_pipes(base + p + b, e - b);
        write_block(cell);
      });
      // Missing cells are written as empty ones.
      for (; column < columns; ++column) {
        open_cell(table, head_, column);
        out_.append(head_ ? "</th>"sv : "</td>"sv);
      }
      out_.append(head_ ? "</tr></thead><tbody>\n"sv : "</tr>\n"sv);
      head_ = false;
      p = nl + 1;
    }
    put("</tbody></table>\n");
    t_.nodes.resize(node_mark);
    t_.blocks.resize(block_mark);
  }

  // Turns each "\|" of the cell text at arena[start] into "|" in place and
  // returns the new size. (A table in the text itself has none: the block
  // parser copies such tables.)
  std::size_t unescape_pipes(std::size_t start, std::size_t size) {
    char* s = t_.arena.data() + start;
    if (std::string_view(s, size).find("\\|") == std::string_view::npos) return size;
    std::size_t w = 0;
    for (std::size_t q = 0; q < size; ++q) {
      char c = s[q];
      if (c == '\\' && q + 1 < size) {
        if (s[q + 1] != '|') s[w++] = '\\';
        c = s[++q];
      }
      s[w++] = c;
    }
    return w;
  }

  void image(std::uint32_t n) {
    const LinkInfo& l = t_.links[t_.nodes[n].data];
    put("<img src=\"");
    escape_url(out_, l.url);
    put("\" alt=\"");
    // The description as plain text, walked without recursion.
    std::uint32_t c = t_.nodes[n].first_child;
    while (c != kNone) {
      const Node& node = t_.nodes[c];
      switch (node.kind) {
        case NodeKind::Text:
        case NodeKind::Code:
        case NodeKind::HtmlInline:
          // A line feed here is a character of the text (from a character
          // reference, or inside raw HTML), not a line break: it stays.
          escape_attr(out_, node.text());
          break;
        case NodeKind::SoftBreak:
        case NodeKind::LineBreak:
          out_.push_back(' ');
          break;
        case NodeKind::FootnoteReference:
          out_.push_back('[');
          append_number(out_, footnote_number(node.text()));
          out_.push_back(']');
          break;
        default:
          break;
      }
      if (node.first_child != kNone) {
        c = node.first_child;
        continue;
      }
      while (c != kNone && c != n) {
        if (t_.nodes[c].next != kNone) {
          c = t_.nodes[c].next;
          break;
        }
        c = t_.nodes[c].parent;
      }
      if (c == n) break;
    }
    out_.push_back('"');
    if (!l.title.empty()) {
      put(" title=\"");
      escape_attr(out_, l.title);
      out_.push_back('"');
    }
    put(" />");
  }
};

}  // namespace

void render_html(Tree& tree, LeafInlines& inlines, std::string& out) {
  Renderer r(tree, inlines, out);
  r.run();
}

}  // namespace tavok::md
