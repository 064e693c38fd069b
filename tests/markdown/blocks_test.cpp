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

}  // namespace
}  // namespace tavok
