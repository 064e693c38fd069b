// The one fixed set of Markdown extensions, the same for every parse: the
// `md` render, the block split of `md-blocks` and each block's render.
#pragma once

namespace tavok {

struct MarkdownOptions {
  bool tables = true;              // pipe tables with column alignment
  bool footnotes = true;           // "[^label]" references and definitions
  bool strikethrough = true;       // "~text~" and "~~text~~"
  bool task_lists = true;          // "[ ]", "[x]" at the start of a list item
  bool heading_attributes = true;  // trailing "{#id .class name=value}"
};
// Not offered at all, so there is no switch for them: quotes, dashes and
// ellipses stay as typed; front matter, dollar-sign math, block-quote alerts
// and definition lists are ordinary Markdown; only autolinks in angle
// brackets become links.

inline constexpr MarkdownOptions kMarkdownOptions{};

}  // namespace tavok
