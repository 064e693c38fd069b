// HTML rendering of a parsed Markdown tree.
#pragma once

#include <string>

#include "markdown/node.h"

namespace tavok::md {

// Appends the HTML fragment for `tree`, whose blocks are parsed, to `out`;
// parses the inline content of each leaf as it is written.
void render_html(Tree& tree, std::string& out);

}  // namespace tavok::md
