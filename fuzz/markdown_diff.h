// The differential test of the Markdown engine: a text is rendered by the
// tool and by libcmark-gfm (the GitHub reference implementation, linked only
// into the fuzz target and the seeded test as an oracle) with the same
// extensions, and the two HTML texts must be equal. Where the two differ by
// design, a named rule masks the difference; every rule is listed, with its
// reason, in one table (markdown_masks.cpp). md-blocks is checked too: its
// kinds against the oracle's top-level blocks, and each block's html
// against the block's rendering in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mddiff {

enum class Acts {
  Form,        // rewrites the oracle's tree or both HTML texts into the tool's forms
  Skip,        // the document is not compared with the oracle
  LooseLists,  // both sides are compared with every list made loose
};

struct Rule {
  const char* name;
  Acts acts;
  const char* reason;
};

// Every rule, in the order they are applied.
std::size_t rule_count();
const Rule& rule(std::size_t i);

struct Outcome {
  enum class Verdict { Same, Masked, Differs };
  Verdict verdict = Verdict::Same;
  // Masked: the name of the rule that skipped the document. Differs: the
  // check that failed ("md", "md-blocks kinds", "md-blocks in place").
  std::string what;
  std::string tool;
  std::string oracle;
};

// Compares one text (valid UTF-8; anything else is reported as Same, since
// the front end refuses it).
Outcome compare(std::string_view markdown);

// A smaller text that still differs in the same check (greedy removal of
// lines, then of single bytes).
std::string minimize(std::string markdown, const Outcome& found);

// The text, the check and the two sides, readable, for a report.
std::string describe(std::string_view markdown, const Outcome& found);

}  // namespace mddiff
