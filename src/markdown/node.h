// The Markdown document tree: block and inline nodes in one arena, linked by
// index, with the side data that only some kinds carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <forward_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "markdown/big_buffer.h"

namespace tavok::md {

enum class NodeKind : std::uint8_t {
  Document,
  BlockQuote,
  List,
  Item,
  FootnoteDefinition,
  CodeBlock,
  HtmlBlock,
  Paragraph,
  // A paragraph that held nothing but link reference definitions: it writes
  // nothing, but stays a block for deciding whether its list is loose.
  Definitions,
  Heading,
  ThematicBreak,
  Table,
  TableCell,  // only while the renderer writes a table
  // Inlines.
  Text,
  SoftBreak,
  LineBreak,
  Code,
  HtmlInline,
  Emphasis,
  Strong,
  Strikethrough,
  Link,
  Image,
  FootnoteReference,
  TaskMarker,
};

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

enum class Align : std::uint8_t { None, Left, Center, Right };

// Block data that few blocks need, kept out of line.
struct BlockExtra {
  std::string info;  // code block info string
  std::string id;    // heading attributes
  std::vector<std::string> classes;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Align> aligns;  // table column alignments
  std::string label;          // footnote definition label as written
};

// Data of a block node; inline nodes have none. Packed into 64 bytes:
// a long text has a block for every 70 to 80 bytes, and all of them are
// held until the text is written.
struct BlockInfo {
  // Lines of a leaf block, each ended by "\n": a range of Tree::source when
  // content_in_source, else of Tree::arena.
  std::size_t content_start = 0;
  std::size_t content_size = 0;
  std::size_t src_start = 0;  // byte range in the input (start of the first line)
  std::size_t src_end = 0;
  // Index into Tree::extras, or kNone: kept out of the block so that the
  // block data needs no destructor, which would read every page of it
  // again, also the pages given back.
  std::uint32_t extra = kNone;
  std::uint32_t start_number = 1;  // ordered lists
  std::uint32_t column = 0;        // table cells: the column, for the alignment
  std::int32_t fence_length = 0;   // fenced code blocks
  // List items: the marker's indentation (at most 3) and the columns from
  // it to the content (marker and spaces, at most 15).
  std::int8_t marker_offset = 0;
  std::int8_t padding = 0;
  std::int8_t fence_offset = 0;  // at most 3
  char marker = 0;               // bullet character or ordered delimiter
  char fence_char = 0;
  std::uint8_t level = 0;      // headings
  std::uint8_t html_kind = 0;  // HTML blocks: the start condition (1 to 7)
  bool ordered : 1 = false;
  bool tight : 1 = true;
  bool fenced : 1 = false;
  bool setext : 1 = false;
  bool content_in_source : 1 = false;
  bool continues_paragraph : 1 = false;  // tables: the header row continued a paragraph
  bool after_definitions : 1 = false;    // paragraphs: definitions were taken off the start
};

static_assert(sizeof(BlockInfo) <= 56);
static_assert(std::is_trivially_destructible_v<BlockInfo>);

struct LinkInfo {
  std::string url;
  std::string title;
};

struct Node {
  // Inline text, code, raw HTML, footnote label; task marker: "x" or "".
  // Kept as pointer and 32-bit length, first: nodes are the bulk of a
  // parse, and this order packs one into 40 bytes.
  const char* text_data = nullptr;
  std::uint32_t text_size = 0;
  std::uint32_t parent = kNone;
  std::uint32_t first_child = kNone;
  std::uint32_t last_child = kNone;
  std::uint32_t next = kNone;
  std::uint32_t prev = kNone;
  // Blocks: index into Tree::blocks. Links and images: index into
  // Tree::links. Footnote references: unused.
  std::uint32_t data = kNone;
  NodeKind kind = NodeKind::Document;
  bool open = true;
  bool last_line_blank = false;
  // Lists and items once closed: whether they end with a blank line
  // (-1 not known yet).
  std::int8_t ends_blank = -1;

  std::string_view text() const { return std::string_view(text_data, text_size); }
  void set_text(std::string_view s) {
    text_data = s.data();
    text_size = static_cast<std::uint32_t>(s.size());
  }
};

struct Tree {
  std::vector<Node, BigBufferAllocator<Node>> nodes;
  std::vector<BlockInfo, BigBufferAllocator<BlockInfo>> blocks;
  // The content of all leaf blocks. Only one leaf is open at a time, so
  // each leaf's lines are appended at the end and stay contiguous.
  std::basic_string<char, std::char_traits<char>, BigBufferAllocator<char>> arena;
  // The text parsed, which leaves whose lines stand unchanged in it use
  // directly.
  std::string_view source;
  // The out-of-line data of the blocks that have some; a deque, so that a
  // block's stays in place while another block gets its own.
  std::deque<BlockExtra> extras;
  std::vector<LinkInfo> links;
  // Storage with stable addresses for texts that inline nodes point at.
  std::forward_list<std::string> strings;
  // Link reference definitions by normalised label; the first one wins.
  std::unordered_map<std::string, LinkInfo> references;
  // Bytes of destinations and titles that reference links may still copy
  // in: a long definition used very often would otherwise make a small text
  // expand without bound. Past it, a reference stays literal text.
  std::size_t reference_budget = 0;
  // Normalised labels of the footnote definitions in this text.
  std::unordered_map<std::string, bool> footnotes;
  // Whether the block parser records the link reference and footnote
  // definitions; a parse for the block boundaries alone needs none.
  bool keep_definitions = true;
  // What release_before has given back: the nodes and blocks before these
  // (the root, first, stays), the content before this offset.
  std::size_t released_nodes = 1;
  std::size_t released_blocks = 1;
  std::size_t released_arena = 0;
  PrefaultAhead nodes_ahead, blocks_ahead;

  // Empties the tree for another text, keeping the memory of its arrays.
  void clear() {
    nodes.clear();
    blocks.clear();
    arena.clear();
    extras.clear();
    source = {};
    links.clear();
    strings.clear();
    references.clear();
    reference_budget = 0;
    footnotes.clear();
    keep_definitions = true;
    released_nodes = released_blocks = 1;
    released_arena = 0;
    nodes_ahead = blocks_ahead = PrefaultAhead();
  }

  std::uint32_t add(NodeKind kind) {
    nodes.push_back(Node{});
    nodes.back().kind = kind;
    nodes_ahead.cover(nodes.data(), nodes.capacity() * sizeof(Node), nodes.size() * sizeof(Node));
    return static_cast<std::uint32_t>(nodes.size() - 1);
  }
  std::uint32_t add_block(NodeKind kind) {
    std::uint32_t n = add(kind);
    nodes[n].data = static_cast<std::uint32_t>(blocks.size());
    blocks.emplace_back();
    blocks_ahead.cover(blocks.data(), blocks.capacity() * sizeof(BlockInfo),
                       blocks.size() * sizeof(BlockInfo));
    return n;
  }
  BlockInfo& info(std::uint32_t n) { return blocks[nodes[n].data]; }
  BlockExtra& ext(BlockInfo& b) {
    if (b.extra == kNone) {
      b.extra = static_cast<std::uint32_t>(extras.size());
      extras.emplace_back();
    }
    return extras[b.extra];
  }
  const BlockExtra& ext(const BlockInfo& b) const {
    static const BlockExtra kEmpty;
    return b.extra == kNone ? kEmpty : extras[b.extra];
  }
  std::string_view content(const BlockInfo& b) const {
    return (b.content_in_source ? source : std::string_view(arena))
        .substr(b.content_start, b.content_size);
  }
  const BlockInfo& info(std::uint32_t n) const { return blocks[nodes[n].data]; }

  void append_child(std::uint32_t parent, std::uint32_t child) {
    Node& c = nodes[child];
    c.parent = parent;
    c.next = kNone;
    c.prev = nodes[parent].last_child;
    if (c.prev != kNone) {
      nodes[c.prev].next = child;
    } else {
      nodes[parent].first_child = child;
    }
    nodes[parent].last_child = child;
  }
  void insert_after(std::uint32_t at, std::uint32_t child) {
    Node& c = nodes[child];
    std::uint32_t parent = nodes[at].parent;
    c.parent = parent;
    c.prev = at;
    c.next = nodes[at].next;
    if (c.next != kNone) {
      nodes[c.next].prev = child;
    } else {
      nodes[parent].last_child = child;
    }
    nodes[at].next = child;
  }
  // Gives back the memory of the nodes before node n but the root, of
  // their block data and of the content before `arena_end`, which the
  // renderer has written and reads no more. Done a megabyte at a time: each
  // call into the kernel costs more than the pages of one small block.
  // Blocks are added in the order of the text and closing one adds none,
  // so everything a top-level block uses lies before the next one's node,
  // block data and content.
  // The pages go to `pool` when there is one.
  void release_before(std::uint32_t n, std::size_t arena_end, PagePool* pool = nullptr) {
    constexpr std::size_t kStep = std::size_t{1} << 20;
    std::uint32_t b = nodes[n].data;
    if (n < released_nodes || b < released_blocks || arena_end < released_arena) return;
    if ((n - released_nodes) * sizeof(Node) + (b - released_blocks) * sizeof(BlockInfo) +
            (arena_end - released_arena) <
        kStep) {
      return;
    }
    for (std::size_t i = released_blocks; i < b; ++i) {
      if (blocks[i].extra != kNone) extras[blocks[i].extra] = BlockExtra();
    }
    auto release = [pool](void* data, std::size_t capacity, std::size_t begin, std::size_t end) {
      if (pool != nullptr) return pool->give(data, capacity, begin, end);
      big_buffer_release(data, capacity, begin, end);
    };
    release(nodes.data(), nodes.capacity() * sizeof(Node), released_nodes * sizeof(Node),
            n * sizeof(Node));
    release(blocks.data(), blocks.capacity() * sizeof(BlockInfo),
            released_blocks * sizeof(BlockInfo), b * sizeof(BlockInfo));
    release(arena.data(), arena.capacity() + 1, released_arena, arena_end);
    released_nodes = n;
    released_blocks = b;
    released_arena = arena_end;
  }

  void unlink(std::uint32_t n) {
    Node& c = nodes[n];
    if (c.prev != kNone) {
      nodes[c.prev].next = c.next;
    } else if (c.parent != kNone) {
      nodes[c.parent].first_child = c.next;
    }
    if (c.next != kNone) {
      nodes[c.next].prev = c.prev;
    } else if (c.parent != kNone) {
      nodes[c.parent].last_child = c.prev;
    }
    c.parent = c.next = c.prev = kNone;
  }
};

}  // namespace tavok::md
