#include "markdown/markdown.h"

#include <algorithm>
#include <cstring>

#include "json/json_value.h"
#include "markdown/big_buffer.h"
#include "markdown/block_parser.h"
#include "markdown/html_renderer.h"
#include "markdown/inline_parser.h"
#include "markdown/node.h"

namespace tavok {
namespace {

using namespace std::string_view_literals;

// A byte-order mark at the very start is not part of the text: a file saved
// with one still begins with its heading. Only there: a block of md-blocks
// that begins with U+FEFF keeps it.
std::string_view without_byte_order_mark(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

// NUL characters are replaced by U+FFFD before parsing.
std::string_view without_nul(std::string_view text, std::string& storage) {
  if (std::memchr(text.data(), '\0', text.size()) == nullptr) return text;
  storage.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\0') {
      storage.append("\xEF\xBF\xBD");
    } else {
      storage.push_back(c);
    }
  }
  return storage;
}

std::string_view block_kind(md::NodeKind k) {
  switch (k) {
    case md::NodeKind::Heading:
      return "heading";
    case md::NodeKind::BlockQuote:
      return "quote";
    case md::NodeKind::CodeBlock:
      return "code";
    case md::NodeKind::List:
      return "list";
    case md::NodeKind::Table:
      return "table";
    case md::NodeKind::ThematicBreak:
      return "rule";
    default:
      return "text";
  }
}

// A tree and the inline parser bound to it, used again for every text: the
// block list renders many small texts one after the other.
struct TextRenderer {
  md::Tree tree;
  md::LeafInlines inlines{tree};
};

// Appends the HTML of `input` (from which any byte-order mark and NUL has
// been taken) to `out`, parsing it into the renderer's tree, which is
// cleared first.
void render_into(std::string_view input, TextRenderer& r, std::string& out) {
  md::Tree& tree = r.tree;
  tree.clear();
  // Room for the block nodes of dense texts (real documents have one block
  // for every 70 to 80 bytes) and for one leaf's inline nodes, and for all
  // the text: only the pages used are ever touched.
  tree.nodes.reserve(input.size() / 32 + 1024);
  tree.blocks.reserve(input.size() / 40 + 64);
  tree.arena.reserve(input.size() + 64);
  md::parse_blocks(input, tree);
  tree.reference_budget = std::max<std::size_t>(input.size(), 100000);
  // HTML comes out 1.2 to 1.25 times as long as real documents.
  out.reserve(out.size() + input.size() + input.size() / 3 + 16);
  md::render_html(tree, r.inlines, out);
}

// Appends the HTML of a top-level block's slice as it renders in its place.
// A table whose header row continued a paragraph is rendered below a
// paragraph line of its own, whose HTML is then cut off: alone, the header
// line could read as something else (a code line when indented four
// columns, a block quote or list item, a raw HTML block, a setext
// underline's text). That line has one cell more than the table has
// columns, so that it cannot be a header row for the header line itself
// read as a delimiter row.
void render_block(std::string_view slice, const md::BlockInfo& b, std::size_t columns,
                  TextRenderer& r, std::string& out) {
  if (!b.continues_paragraph) return render_into(slice, r, out);
  std::string lead = "x";
  for (std::size_t i = 0; i < columns; ++i) lead += "|x";
  std::string text;
  text.reserve(lead.size() + 1 + slice.size());
  text.append(lead).append("\n").append(slice);
  std::size_t from = out.size();
  render_into(text, r, out);
  std::string lead_html = "<p>" + lead + "</p>\n";
  if (out.compare(from, lead_html.size(), lead_html) == 0) {
    out.erase(from, lead_html.size());
  } else {
    out.resize(from);
    render_into(slice, r, out);
  }
}

}  // namespace

std::string render_markdown_html(std::string_view text) {
  std::string storage;
  std::string_view input = without_nul(without_byte_order_mark(text), storage);
  TextRenderer r;
  std::string out;
  render_into(input, r, out);
  return out;
}

std::string markdown_block_list(std::string_view text) {
  std::string storage;
  std::string_view input = without_nul(without_byte_order_mark(text), storage);
  md::Tree tree;
  tree.keep_definitions = false;  // each block is rendered alone
  tree.nodes.reserve(input.size() / 32 + 16);
  tree.blocks.reserve(input.size() / 40 + 16);
  tree.arena.reserve(input.size() + 64);
  md::parse_blocks(input, tree);
  std::string out;
  out.reserve(input.size() + input.size() / 2 + 16);
  out.push_back('[');
  // Slices of the text, which has no NUL left.
  TextRenderer block_renderer;
  std::string html;
  md::PagePool pages;  // what the tree gives back, for the output's next pages
  md::PrefaultAhead out_ahead;
  bool first = true;
  for (std::uint32_t n = tree.nodes[0].first_child, next; n != md::kNone; n = next) {
    out_ahead.cover(out.data(), out.capacity(), out.size(), &pages);
    next = tree.nodes[n].next;
    if (tree.nodes[n].kind == md::NodeKind::Definitions) continue;  // no block of its own
    const md::BlockInfo& b = tree.info(n);
    if (!first) out.append("false},"sv);
    first = false;
    out.append("{\"html\":"sv);
    if (tree.nodes[n].kind == md::NodeKind::ThematicBreak) {
      out.append("\"<hr>\""sv);
    } else {
      std::size_t end = std::min(b.src_end, input.size());
      std::size_t start = std::min(b.src_start, end);
      html.clear();
      render_block(input.substr(start, end - start), b, tree.ext(b).aligns.size(), block_renderer,
                   html);
      append_json_string(out, html);
    }
    out.append(",\"kind\":\""sv);
    out.append(block_kind(tree.nodes[n].kind));
    out.append("\",\"open\":"sv);
    // The blocks before the next are done with.
    if (next != md::kNone) tree.release_before(next, 0, &pages);
  }
  if (!first) {
    bool closed =
        text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n';
    out.append(closed ? "false}"sv : "true}"sv);
  }
  out.push_back(']');
  return out;
}

}  // namespace tavok
