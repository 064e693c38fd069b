// HTML rendering of a parsed Markdown tree.
#pragma once

#include <string>

#include "markdown/inline_parser.h"
#include "markdown/node.h"

namespace tavok::md {

// Appends the HTML fragment for `tree`, whose blocks are parsed, to `out`;
// parses the inline content of each leaf as it is written.
// Appends the HTML of the parsed tree to `out`, giving each leaf its
// inline content through `inlines` (bound to the same tree) as it goes.
void render_html(Tree& tree, LeafInlines& inlines, std::string& out);

}  // namespace tavok::md
