// Inline structure: turns the raw content of every paragraph, heading and
// table cell into inline nodes (emphasis, links, code, breaks, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "markdown/node.h"

namespace tavok::md {

class InlineParser;

// Parses the inline content of leaf blocks (paragraphs, headings, table
// cells) one at a time, after the block parser has collected the link
// reference and footnote definitions: a leaf's inline nodes are dropped once
// it is written, so that a long text never holds all of them at once. Also
// settles heading attributes and task-list markers.
class LeafInlines {
 public:
  explicit LeafInlines(Tree& tree);
  ~LeafInlines();
  // Gives leaf n its inline children.
  void parse(std::uint32_t n);
  // Drops the inline nodes of leaf n, the leaf parsed last, and the texts
  // and links they point at.
  void release(std::uint32_t n);

 private:
  Tree& t_;
  std::unique_ptr<InlineParser> parser_;
  std::size_t node_mark_ = 0;
  std::size_t link_mark_ = 0;
};

}  // namespace tavok::md
