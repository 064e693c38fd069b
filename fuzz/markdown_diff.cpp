#include "markdown_diff.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/utf8.h"
#include "json/json_read.h"
#include "markdown/block_parser.h"
#include "markdown/html_renderer.h"
#include "markdown/inline_parser.h"
#include "markdown/markdown.h"
#include "markdown/node.h"
#include "markdown/syntax.h"
#include "markdown_masks.h"

namespace mddiff {
namespace {

namespace md = tavok::md;

// ---------------------------------------------------------------------------
// The oracle's side.

// Where a line feed that cmark-gfm writes in front of a raw HTML block has
// to go: bytes that valid UTF-8 never holds.
constexpr std::string_view kNoLineFeed = "\xFF\xFE";

struct Oracle {
  cmark_parser* parser = nullptr;
  cmark_node* doc = nullptr;

  explicit Oracle(std::string_view text) {
    cmark_gfm_core_extensions_ensure_registered();
    parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "tasklist"}) {
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(parser, text.data(), text.size());
    doc = cmark_parser_finish(parser);
  }
  ~Oracle() {
    cmark_node_free(doc);
    cmark_parser_free(parser);
  }
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  std::string render(cmark_node* n) const {
    char* s = cmark_render_html(n, CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
    std::string out(s);
    std::free(s);
    return out;
  }
};

bool is_type(cmark_node* n, const char* name) {
  return std::strcmp(cmark_node_get_type_string(n), name) == 0;
}

std::vector<cmark_node*> all_nodes(cmark_node* root) {
  std::vector<cmark_node*> nodes;
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    if (ev == CMARK_EVENT_ENTER) nodes.push_back(cmark_iter_get_node(it));
  }
  cmark_iter_free(it);
  return nodes;
}

// ---------------------------------------------------------------------------
// The tool's side.

void prepare(std::string_view input, Document& d) {
  if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  d.text.reserve(input.size());
  for (char c : input) {
    if (c == '\0') {
      d.text += "\xEF\xBF\xBD";
    } else {
      d.text.push_back(c);
    }
  }
  md::parse_blocks(d.text, d.tree);
  // Which paragraphs hold a task marker: their inline nodes are made and
  // dropped again, as the renderer does.
  d.tree.reference_budget = std::max<std::size_t>(d.text.size(), 100000);
  md::LeafInlines inlines(d.tree);
  for (std::uint32_t n = 0, count = static_cast<std::uint32_t>(d.tree.nodes.size()); n < count;
       ++n) {
    if (d.tree.nodes[n].kind != md::NodeKind::Paragraph) continue;
    inlines.parse(n);
    std::uint32_t first = d.tree.nodes[n].first_child;
    if (first != md::kNone && d.tree.nodes[first].kind == md::NodeKind::TaskMarker)
      d.task_paragraphs.push_back(n);
    inlines.release(n);
  }
  Oracle o(d.text);
  for (cmark_node* n : all_nodes(o.doc)) {
    cmark_node_type type = cmark_node_get_type(n);
    if (is_type(n, "table") && cmark_node_get_type(cmark_node_parent(n)) != CMARK_NODE_DOCUMENT) {
      ++d.oracle_nested_tables;
    }
    if (type == CMARK_NODE_PARAGRAPH) {
      const char* content = cmark_node_get_string_content(n);
      d.oracle_paragraphs.emplace_back(content ? content : "");
    } else if (type == CMARK_NODE_HEADING) {
      // A heading's raw text is not kept; what a lazy line left in its code
      // spans and raw HTML stands for it: a line feed and white space, or
      // two spaces.
      std::string spans;
      for (cmark_node* in = cmark_node_first_child(n); in; in = cmark_node_next(in)) {
        cmark_node_type t = cmark_node_get_type(in);
        if (t != CMARK_NODE_CODE && t != CMARK_NODE_HTML_INLINE) continue;
        std::string_view lit = cmark_node_get_literal(in);
        // A code span's line feed is a space by now, and one space each
        // side is stripped: a lazy line's leading space shows as two spaces,
        // or as one left at an end.
        bool spaced_code = t == CMARK_NODE_CODE && (lit.find("  ") != std::string_view::npos ||
                                                    lit.find(" \t") != std::string_view::npos ||
                                                    lit.starts_with(' ') || lit.ends_with(' '));
        bool indented = lit.find("\n ") != std::string_view::npos ||
                        lit.find("\n\t") != std::string_view::npos || spaced_code;
        if (indented) spans += "`\n x";
      }
      d.oracle_paragraphs.push_back(spans);
    }
  }
}

std::string tool_loose_html(Document& d) {
  for (const md::Node& n : d.tree.nodes) {
    if (n.kind == md::NodeKind::List) d.tree.blocks[n.data].tight = false;
  }
  d.tree.reference_budget = std::max<std::size_t>(d.text.size(), 100000);
  std::string out;
  md::LeafInlines inlines(d.tree);
  md::render_html(d.tree, inlines, out);
  return out;
}

// task-box-form
void rewrite_task_item(cmark_node* item) {
  bool checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
  cmark_node* box = cmark_node_new(CMARK_NODE_HTML_INLINE);
  cmark_node_set_literal(box, checked ? "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n"
                                      : "<input disabled=\"\" type=\"checkbox\"/>\n");
  cmark_node* first = cmark_node_first_child(item);
  if (first == nullptr || cmark_node_get_type(first) != CMARK_NODE_PARAGRAPH) {
    cmark_node* para = cmark_node_new(CMARK_NODE_PARAGRAPH);
    if (first == nullptr) {
      cmark_node_append_child(item, para);
    } else {
      cmark_node_insert_before(first, para);
    }
    first = para;
  }
  cmark_node_prepend_child(first, box);
  cmark_node_set_syntax_extension(item, nullptr);
}

// table-form: the table becomes a raw HTML block holding the tool's form.
cmark_node* rewrite_table(const Oracle& o, cmark_node* table) {
  unsigned columns = cmark_gfm_extensions_get_table_columns(table);
  const std::uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(table);
  std::string html = "<table>";
  bool head = true;
  for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
    head = cmark_gfm_extensions_get_table_row_is_header(row) != 0;
    html += head ? "<thead><tr>" : "<tr>";
    unsigned col = 0;
    cmark_node* cell = cmark_node_first_child(row);
    for (; col < columns; ++col) {
      html += head ? "<th" : "<td";
      switch (aligns ? aligns[col] : 0) {
        case 'l':
          html += " style=\"text-align: left\">";
          break;
        case 'c':
          html += " style=\"text-align: center\">";
          break;
        case 'r':
          html += " style=\"text-align: right\">";
          break;
        default:
          html += ">";
      }
      if (cell != nullptr) {
        for (cmark_node* in = cmark_node_first_child(cell); in; in = cmark_node_next(in)) {
          html += o.render(in);
        }
        cell = cmark_node_next(cell);
      }
      html += head ? "</th>" : "</td>";
    }
    html += head ? "</tr></thead><tbody>\n" : "</tr>\n";
  }
  html += "</tbody></table>\n";
  cmark_node* block = cmark_node_new(CMARK_NODE_HTML_BLOCK);
  cmark_node_set_literal(block, html.c_str());
  cmark_node_replace(table, block);
  cmark_node_free(table);
  return block;
}

// no-line-feed-before-html-and-tables: cmark-gfm's output before the block
// does not end with a line feed right after <li> and after a paragraph of a
// tight item; there the tool writes none.
void mark_no_line_feed(const Oracle& o, cmark_node* block) {
  cmark_node* parent = cmark_node_parent(block);
  if (parent == nullptr || cmark_node_get_type(parent) != CMARK_NODE_ITEM) return;
  cmark_node* prev = cmark_node_previous(block);
  cmark_node* list = cmark_node_parent(parent);
  bool after_li = prev == nullptr;
  bool after_tight_paragraph = prev != nullptr &&
                               cmark_node_get_type(prev) == CMARK_NODE_PARAGRAPH &&
                               list != nullptr && cmark_node_get_list_tight(list) != 0;
  // A paragraph whose text ends with a line feed (a character reference, the
  // task box) gets none from cmark-gfm either.
  if (after_tight_paragraph) {
    std::string before = o.render(prev);
    after_tight_paragraph = before.empty() || before.back() != '\n';
  }
  if (!after_li && !after_tight_paragraph) return;
  const char* literal = cmark_node_get_literal(block);
  std::string marked(kNoLineFeed);
  marked += literal ? literal : "";
  cmark_node_set_literal(block, marked.c_str());
}

// lazy-line-indentation: the text after a backslash line break, or the
// first text of a paragraph, begins with spaces or tabs in cmark-gfm's tree
// only when a lazy line kept them.
void trim_lazy_indentation(cmark_node* text) {
  cmark_node* prev = cmark_node_previous(text);
  cmark_node_type parent = cmark_node_get_type(cmark_node_parent(text));
  bool first = prev == nullptr && (parent == CMARK_NODE_PARAGRAPH || parent == CMARK_NODE_HEADING);
  if (!first && (prev == nullptr || cmark_node_get_type(prev) != CMARK_NODE_LINEBREAK)) return;
  const char* literal = cmark_node_get_literal(text);
  if (literal == nullptr || !md::is_space_tab(literal[0])) return;
  while (md::is_space_tab(*literal)) ++literal;
  std::string rest(literal);
  cmark_node_set_literal(text, rest.c_str());
}

std::string oracle_html(std::string_view text, bool loose) {
  Oracle o(text);
  std::vector<cmark_node*> nodes = all_nodes(o.doc);
  std::vector<cmark_node*> blocks;
  for (cmark_node* n : nodes) {
    if (loose && cmark_node_get_type(n) == CMARK_NODE_LIST) cmark_node_set_list_tight(n, 0);
  }
  for (cmark_node* n : nodes) {
    if (cmark_node_get_type(n) == CMARK_NODE_TEXT) trim_lazy_indentation(n);
  }
  for (cmark_node* n : nodes) {
    if (cmark_node_get_type(n) == CMARK_NODE_ITEM && is_type(n, "tasklist")) rewrite_task_item(n);
  }
  for (cmark_node* n : nodes) {
    if (is_type(n, "table")) {
      blocks.push_back(rewrite_table(o, n));
    } else if (cmark_node_get_type(n) == CMARK_NODE_HTML_BLOCK) {
      blocks.push_back(n);
    }
  }
  for (cmark_node* b : blocks) mark_no_line_feed(o, b);
  std::string html = o.render(o.doc);
  std::string out;
  out.reserve(html.size());
  for (std::size_t p = 0; p < html.size();) {
    std::size_t m = html.find(kNoLineFeed, p);
    if (m == std::string::npos) {
      out.append(html, p, std::string::npos);
      break;
    }
    std::size_t end = m;
    if (end > p && html[end - 1] == '\n') --end;
    out.append(html, p, end - p);
    p = m + kNoLineFeed.size();
  }
  return out;
}

// quote-in-text, apostrophe-in-attributes, caret-in-urls and
// code-language-white-space, on both sides.
std::string normalize(std::string_view text) {
  // Only a code block's own opening tag: raw HTML may hold the same text,
  // with its quote anywhere later or nowhere.
  constexpr std::string_view kLanguage = "<pre><code class=\"language-";
  std::string html;
  html.reserve(text.size());
  for (std::size_t p = 0; p < text.size();) {
    std::size_t at = text.find(kLanguage, p);
    if (at == std::string_view::npos) {
      html.append(text.substr(p));
      break;
    }
    std::size_t from = at + kLanguage.size();
    std::size_t close = text.find('"', from);
    // The renderers write the language escaped and close the tag at once:
    // raw HTML spelling the same opening goes on as it is.
    if (close == std::string_view::npos || text.substr(close, 2) != "\">" ||
        text.substr(from, close - from).find_first_of("<>") != std::string_view::npos) {
      html.append(text.substr(p, from - p));
      p = from;
      continue;
    }
    while (from < close && (text[from] == '\t' || text[from] == '\n' || text[from] == '\r')) ++from;
    std::size_t cut = std::min(text.find_first_of("\t\n\r", from), close);
    html.append(text.substr(p, at - p));
    if (cut == from) {
      // Nothing left: no language at all.
      html.append("<pre><code");
      p = close + 1;
    } else {
      html.append(kLanguage).append(text.substr(from, cut - from));
      p = close;
    }
  }
  std::string out;
  out.reserve(html.size());
  bool in_tag = false;
  for (std::size_t p = 0; p < html.size(); ++p) {
    char c = html[p];
    if (c == '<' && p + 1 < html.size() &&
        (md::is_ascii_alpha(html[p + 1]) || html[p + 1] == '/' || html[p + 1] == '!' ||
         html[p + 1] == '?'))
      in_tag = true;
    // A tag left open by raw HTML (or one spanning lines) is taken to end
    // with its line: the two sides are read alike either way.
    if (c == '>' || c == '\n') in_tag = false;
    if (c == '&' && !in_tag && html.substr(p, 6) == "&quot;") {
      out.push_back('"');
      p += 5;
    } else if (c == '&' && html.substr(p, 5) == "&#39;") {
      out.push_back('\'');
      p += 4;
    } else if (c == '%' && in_tag && html.substr(p, 3) == "%5E") {
      out.push_back('^');
      p += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// md-blocks.

struct Block {
  std::string html;
  std::string kind;
  bool open = false;
};

std::vector<Block> tool_blocks(std::string_view text) {
  std::vector<Block> blocks;
  auto parsed = tavok::parse_json_value(tavok::markdown_block_list(text));
  if (!parsed || !parsed->is_array()) return blocks;
  for (const tavok::JsonValue& v : parsed->as_array()) {
    Block b;
    if (const tavok::JsonValue* h = v.find("html"); h && h->is_string()) b.html = h->as_string();
    if (const tavok::JsonValue* k = v.find("kind"); k && k->is_string()) b.kind = k->as_string();
    if (const tavok::JsonValue* o = v.find("open"); o && o->is_bool()) b.open = o->as_bool();
    blocks.push_back(std::move(b));
  }
  return blocks;
}

std::string oracle_kinds(std::string_view text) {
  Oracle o(text);
  std::string kinds;
  for (cmark_node* n = cmark_node_first_child(o.doc); n; n = cmark_node_next(n)) {
    const char* k = "text";
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_HEADING:
        k = "heading";
        break;
      case CMARK_NODE_BLOCK_QUOTE:
        k = "quote";
        break;
      case CMARK_NODE_CODE_BLOCK:
        k = "code";
        break;
      case CMARK_NODE_LIST:
        k = "list";
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        k = "rule";
        break;
      default:
        if (is_type(n, "table")) k = "table";
    }
    kinds += k;
    kinds += ' ';
  }
  return kinds;
}

Outcome differs(const char* what, std::string tool, std::string oracle) {
  Outcome o;
  o.verdict = Outcome::Verdict::Differs;
  o.what = what;
  o.tool = std::move(tool);
  o.oracle = std::move(oracle);
  return o;
}

}  // namespace

Outcome compare(std::string_view markdown) {
  if (!tavok::utf8_valid(markdown)) return {};
  std::string tool = tavok::render_markdown_html(markdown);
  std::vector<Block> blocks = tool_blocks(markdown);
  auto doc = std::make_unique<Document>();
  prepare(markdown, *doc);

  // Each block's html is its rendering in place: put together, the blocks
  // give the whole rendering, as long as no block needs a definition that
  // stands in another.
  if (doc->tree.references.empty() && doc->tree.footnotes.empty()) {
    std::string joined;
    for (const Block& b : blocks) joined += b.kind == "rule" ? std::string("<hr />\n") : b.html;
    if (joined != tool) return differs("md-blocks in place", joined, tool);
  }

  bool loose = false;
  for (const RuleEntry& r : rule_table()) {
    if (r.applies == nullptr || !r.applies(*doc)) continue;
    if (r.rule.acts == Acts::LooseLists) {
      loose = true;
      continue;
    }
    Outcome o;
    o.verdict = Outcome::Verdict::Masked;
    o.what = r.rule.name;
    return o;
  }

  std::string mine = normalize(loose ? tool_loose_html(*doc) : tool);
  std::string theirs = normalize(oracle_html(doc->text, loose));
  if (mine != theirs) return differs("md", mine, theirs);

  std::string kinds;
  for (const Block& b : blocks) kinds += b.kind + ' ';
  std::string expected = oracle_kinds(doc->text);
  if (kinds != expected) return differs("md-blocks kinds", kinds, expected);
  return {};
}

std::string minimize(std::string text, const Outcome& found) {
  auto same_fault = [&](const std::string& t) {
    Outcome o = compare(t);
    return o.verdict == Outcome::Verdict::Differs && o.what == found.what;
  };
  bool progress = true;
  while (progress) {
    progress = false;
    // Whole lines first, then single bytes (whole characters when they
    // are multi-byte, so the text stays UTF-8).
    for (std::size_t p = 0; p < text.size();) {
      std::size_t e = text.find('\n', p);
      e = e == std::string::npos ? text.size() : e + 1;
      std::string t = text.substr(0, p) + text.substr(e);
      if (same_fault(t)) {
        text = std::move(t);
        progress = true;
      } else {
        p = e;
      }
    }
    for (std::size_t p = 0; p < text.size();) {
      std::size_t e = p + 1;
      while (e < text.size() && (static_cast<unsigned char>(text[e]) & 0xC0) == 0x80) ++e;
      std::string t = text.substr(0, p) + text.substr(e);
      if (same_fault(t)) {
        text = std::move(t);
        progress = true;
      } else {
        p = e;
      }
    }
  }
  return text;
}

std::string describe(std::string_view markdown, const Outcome& found) {
  auto quoted = [](std::string_view s) {
    std::string q = "\"";
    for (unsigned char c : s) {
      if (c == '\n') {
        q += "\\n";
      } else if (c == '\t') {
        q += "\\t";
      } else if (c == '"' || c == '\\') {
        q += '\\';
        q += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7f) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        q += buf;
      } else {
        q += static_cast<char>(c);
      }
    }
    return q + "\"";
  };
  std::string s = "markdown: " + quoted(markdown) + "\ncheck:    " + found.what +
                  "\ntool:     " + quoted(found.tool) + "\noracle:   " + quoted(found.oracle) +
                  "\n";
  return s;
}

}  // namespace mddiff
