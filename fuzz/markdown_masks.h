// The rules of the Markdown differential test (markdown_diff.h) and what
// they read: the text, the tool's parse and the oracle's raw paragraphs.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "markdown/node.h"
#include "markdown_diff.h"

namespace mddiff {

// The text as both parsers see it, and the tool's parse of it, which the
// rules consult.
struct Document {
  std::string text;  // without a leading byte-order mark, NUL as U+FFFD
  tavok::md::Tree tree;
  // The paragraphs that begin with a task marker in the tool's parse.
  std::vector<std::uint32_t> task_paragraphs;
  // Tables inside containers in the oracle's parse.
  std::size_t oracle_nested_tables = 0;
  // The raw text of every paragraph and heading of the oracle's parse.
  std::vector<std::string> oracle_paragraphs;
};

struct RuleEntry {
  Rule rule;
  // For the rules that skip a document or loosen its lists: whether the
  // rule applies to it. Form rules (nullptr) are carried out by the steps
  // of markdown_diff.cpp that name them.
  bool (*applies)(const Document&);
};

// Every rule, with its reason, in the order they are applied.
std::span<const RuleEntry> rule_table();

}  // namespace mddiff
