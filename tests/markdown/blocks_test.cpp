// `markdown_block_list`: the top-level blocks, their kinds, each block's
// HTML rendered alone, and the open flag of the last block.
#include <gtest/gtest.h>

#include <string>

#include "markdown/markdown.h"
#include "support/run_tool.h"

namespace tavok {
namespace {

struct BlocksCase {
  const char* name;
  std::string markdown;
  std::string json;
};

std::string CaseName(const ::testing::TestParamInfo<BlocksCase>& info) {
  return info.param.name;
}

class Blocks : public ::testing::TestWithParam<BlocksCase> {};

TEST_P(Blocks, ListsTheTopLevelBlocks) {
  EXPECT_EQ(markdown_block_list(GetParam().markdown), GetParam().json)
      << "markdown: " << GetParam().markdown;
}

const std::string kHiText = R"([{"html":"<h1>Hi</h1>\n","kind":"heading","open":false},)"
                            R"({"html":"<p>Some <em>text</em></p>\n","kind":"text","open":)";

INSTANTIATE_TEST_SUITE_P(
    Cases, Blocks,
    ::testing::Values(
        BlocksCase{"Empty", "", "[]"}, BlocksCase{"BlankLines", "\n\n \n", "[]"},
        BlocksCase{"OnlyReferenceDefinition", "[a]: /u\n", "[]"},
        BlocksCase{"HeadingAndParagraph", "# Hi\n\nSome *text*\n", kHiText + "true}]"},
        BlocksCase{"ClosedByTwoLineFeeds", "# Hi\n\nSome *text*\n\n", kHiText + "false}]"},
        BlocksCase{"ClosedByThreeLineFeeds", "# Hi\n\nSome *text*\n\n\n", kHiText + "false}]"},
        BlocksCase{"CrLfCrLfStaysOpen", "# Hi\n\nSome *text*\r\n\r\n", kHiText + "true}]"},
        BlocksCase{"BlankLineWithSpacesStaysOpen", "# Hi\n\nSome *text*\n  \n", kHiText + "true}]"},
        BlocksCase{"OneCharacter", "a", R"([{"html":"<p>a</p>\n","kind":"text","open":true}])"},
        BlocksCase{"RuleIsFixedText", "***\n\n", R"([{"html":"<hr>","kind":"rule","open":false}])"},
        BlocksCase{"ListWithNestedBlocks", "- a\n  - b\n\n  > q\n\n      code\n- c\n",
                   R"([{"html":"<ul>\n<li>\n<p>a</p>\n<ul>\n<li>b</li>\n</ul>\n<blockquote>\n)"
                   R"(<p>q</p>\n</blockquote>\n<pre><code>code\n</code></pre>\n</li>\n<li>\n)"
                   R"(<p>c</p>\n</li>\n</ul>\n","kind":"list","open":true}])"},
        BlocksCase{
            "QuoteHoldingRule", "> a\n> ***\n",
            R"([{"html":"<blockquote>\n<p>a</p>\n<hr />\n</blockquote>\n","kind":"quote","open":true}])"},
        BlocksCase{"HtmlBlockIsText", "<div>\nx\n</div>\n",
                   R"([{"html":"<div>\nx\n</div>\n","kind":"text","open":true}])"},
        BlocksCase{"ReferenceElsewhereStaysLiteral", "See [r].\n\n[r]: /u\n",
                   R"([{"html":"<p>See [r].</p>\n","kind":"text","open":true}])"},
        BlocksCase{"DefinitionLinesBeforeParagraphArePartOfIt", "[r]: /u\n[r]\n",
                   R"([{"html":"<p><a href=\"/u\">r</a></p>\n","kind":"text","open":true}])"},
        BlocksCase{
            "FootnoteReferenceAndDefinition", "T[^n].\n\n[^n]: Note.\n",
            R"([{"html":"<p>T[^n].</p>\n","kind":"text","open":false},)"
            R"({"html":"<div class=\"footnote-definition\" id=\"n\"><sup class=\"footnote-)"
            R"(definition-label\">1</sup>\n<p>Note.</p>\n</div>\n","kind":"text","open":true}])"},
        BlocksCase{"FrontMatter", "---\ntitle: x\n---\n",
                   R"([{"html":"<hr>","kind":"rule","open":false},)"
                   R"({"html":"<h2>title: x</h2>\n","kind":"heading","open":true}])"},
        BlocksCase{"TwoParagraphs", "a\n\nb",
                   R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                   R"({"html":"<p>b</p>\n","kind":"text","open":true}])"},
        BlocksCase{
            "TableAfterParagraphLines", "p\n| a |\n| - |\n",
            R"([{"html":"<p>p</p>\n","kind":"text","open":false},)"
            R"({"html":"<table><thead><tr><th>a</th></tr></thead><tbody>\n</tbody></table>\n",)"
            R"("kind":"table","open":true}])"},
        // The slice starts at the start of the first line, so indented
        // constructs render alone as they do in place.
        BlocksCase{
            "IndentedCodeBlock", "    # not a heading\n\npara\n",
            R"([{"html":"<pre><code># not a heading\n</code></pre>\n","kind":"code","open":false},)"
            R"({"html":"<p>para</p>\n","kind":"text","open":true}])"},
        BlocksCase{"IndentedFence", "  ```\n  x\n   y\n  ```\n",
                   R"([{"html":"<pre><code>x\n y\n</code></pre>\n","kind":"code","open":true}])"},
        BlocksCase{"UnclosedFenceKeepsTrailingBlankLines", "```\na\n\n\n",
                   R"([{"html":"<pre><code>a\n\n\n</code></pre>\n","kind":"code","open":false}])"},
        BlocksCase{
            "LonePipeEndsTheTable", "a|\n-|\n|\n",
            R"([{"html":"<table><thead><tr><th>a</th></tr></thead><tbody>\n</tbody></table>\n",)"
            R"("kind":"table","open":false},{"html":"<p>|</p>\n","kind":"text","open":true}])"},
        BlocksCase{"LazyLineIsNoTableHeader", ">a\n |||a\n>-|-|-",
                   R"([{"html":"<blockquote>\n<p>a\n|||a\n-|-|-</p>\n</blockquote>\n",)"
                   R"("kind":"quote","open":true}])"},
        BlocksCase{"LonePipeWithCarriageReturns", "x\r\r|\r-|\r",
                   R"([{"html":"<p>x</p>\n","kind":"text","open":false},)"
                   R"({"html":"<p>|\n-|</p>\n","kind":"text","open":true}])"},
        BlocksCase{
            "SetextHeadingAndLazyQuote", "T\n==\n> a\nb\n",
            R"([{"html":"<h1>T</h1>\n","kind":"heading","open":false},)"
            R"({"html":"<blockquote>\n<p>a\nb</p>\n</blockquote>\n","kind":"quote","open":true}])"}),
    CaseName);

TEST(BlocksCommand, PrintsTheListWithoutLineFeed) {
  test::ToolRun r = test::run_tool({"md-blocks"}, std::string("# Hi\n\nSome *text*\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kHiText + "true}]");
}

TEST(MdCommand, RendersStandardInput) {
  test::ToolRun r = test::run_tool({"md", "ignored"}, std::string("Hello"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "<p>Hello</p>\n");
  r = test::run_tool({"md"}, std::string(""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

// Cases found by checking `md` and `md-blocks` against the documented
// behaviour line by line and against the CommonMark reference renderers:
// each row once came out wrong, or pins a behaviour that was checked and kept.

INSTANTIATE_TEST_SUITE_P(
    Found, Blocks,
    ::testing::Values(
        // The break after the definitions is a rule block of its own; it used
        // to start a "text" block whose slice rendered as "<hr />" and a paragraph.
        BlocksCase{"EmptyItemEndsAtIndentedBlankLine", "-\n  \n  foo\n",
                   R"([{"html":"<ul>\n<li></li>\n</ul>\n","kind":"list","open":false},)"
                   R"({"html":"<p>foo</p>\n","kind":"text","open":true}])"},
        // A paragraph's slice keeps the link reference definitions it begins
        // with: its first line left, alone, used to read as another block
        // (a list, an indented code block) under the paragraph's kind.
        BlocksCase{"ParagraphNotAList", "[a]: /u\n2) o\n",
                   R"([{"html":"<p>2) o</p>\n","kind":"text","open":true}])"},
        BlocksCase{"ParagraphNotCode", "[a]: /u\n    - n\n",
                   R"([{"html":"<p>- n</p>\n","kind":"text","open":true}])"},
        BlocksCase{"ParagraphNotAnEmptyItem", "[a]: /u\n*\n",
                   R"([{"html":"<p>*</p>\n","kind":"text","open":true}])"},
        BlocksCase{"HeadingNotAList", "[a]: /u\n1.\n\tcode\n===\n",
                   R"([{"html":"<h1>1.\ncode</h1>\n","kind":"heading","open":true}])"},
        BlocksCase{
            "TableAfterDefinitions", "[a]: /u\n| x |\n| - |\n",
            R"([{"html":"<table><thead><tr><th>x</th></tr></thead><tbody>\n</tbody></table>\n",)"
            R"("kind":"table","open":true}])"},
        BlocksCase{"RuleThenParagraph", "[a]: /u\n[b]: /v\n---\nx\n",
                   R"([{"html":"<hr>","kind":"rule","open":false},)"
                   R"({"html":"<p>x</p>\n","kind":"text","open":true}])"},
        // Each block's html is its rendering in place. A table whose header
        // continues a paragraph four columns in used to be sliced from the
        // header's line start, which alone reads as a code block.
        BlocksCase{
            "TableHeaderIndentedFourColumns", "a\n    b|c\n-|-\n",
            R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
            R"({"html":"<table><thead><tr><th>b</th><th>c</th></tr></thead><tbody>\n</tbody>)"
            R"(</table>\n","kind":"table","open":true}])"},
        BlocksCase{
            "TableHeaderIndentedByTab", "a\n\tb|c\n-|-\nd|e\n",
            R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
            R"({"html":"<table><thead><tr><th>b</th><th>c</th></tr></thead><tbody>\n)"
            R"(<tr><td>d</td><td>e</td></tr>\n</tbody></table>\n","kind":"table","open":true}])"},
        // Alone, such a header line could read as a block quote, a list
        // item or a raw HTML block; in place it is a table row.
        BlocksCase{"TableHeaderLooksLikeAQuote", "=\n\t>|!\n-|-",
                   R"([{"html":"<p>=</p>\n","kind":"text","open":false},)"
                   R"({"html":"<table><thead><tr><th>&gt;</th><th>!</th></tr></thead><tbody>\n)"
                   R"(</tbody></table>\n","kind":"table","open":true}])"},
        BlocksCase{"TableHeaderLooksLikeAnItem", "a\n2) b|c\n-|-",
                   R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                   R"({"html":"<table><thead><tr><th>2) b</th><th>c</th></tr></thead><tbody>\n)"
                   R"(</tbody></table>\n","kind":"table","open":true}])"},
        BlocksCase{"TableHeaderLooksLikeHtml", "a\n    <div>|b\n-|-",
                   R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                   R"({"html":"<table><thead><tr><th><div></th><th>b</th></tr></thead><tbody>\n)"
                   R"(</tbody></table>\n","kind":"table","open":true}])"},
        BlocksCase{
            "TableHeaderIsAnIndentedEqualsSign", "a\n    =\n:-",
            R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
            R"({"html":"<table><thead><tr><th style=\"text-align: left\">=</th></tr></thead>)"
            R"(<tbody>\n</tbody></table>\n","kind":"table","open":true}])"},
        BlocksCase{"TableHeaderIsADelimiterRow", "\"||\n-|\n|-",
                   R"([{"html":"<p>\"||</p>\n","kind":"text","open":false},)"
                   R"({"html":"<table><thead><tr><th>-</th></tr></thead><tbody>\n)"
                   R"(</tbody></table>\n","kind":"table","open":true}])"},
        // A block may begin with U+FEFF: it is a byte-order mark only at the
        // very start of the text, and the block's slice used to lose it.
        BlocksCase{"BlockBeginningWithFeff",
                   "a\n\n\xEF\xBB\xBF"
                   "b\n",
                   R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                   "{\"html\":\"<p>\xEF\xBB\xBF"
                   R"(b</p>\n","kind":"text","open":true}])"},
        BlocksCase{"MarkAtTheStartThenFeffBlock",
                   "\xEF\xBB\xBF"
                   "a\n\n\xEF\xBB\xBF"
                   "b",
                   R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                   "{\"html\":\"<p>\xEF\xBB\xBF"
                   R"(b</p>\n","kind":"text","open":true}])"},
        // Definitions standing alone between blocks are no block, but the
        // list holding one is loose in its own html too.
        BlocksCase{
            "DefinitionsBetweenBlocks", "a\n\n[r]: /u\n\n- [s]: /v\n\n  b\n",
            R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
            R"({"html":"<ul>\n<li>\n<p>b</p>\n</li>\n</ul>\n","kind":"list","open":true}])"}),
    CaseName);

}  // namespace
}  // namespace tavok
