// Cases found by checking `md` and `md-blocks` against the documented
// behaviour line by line and against the CommonMark reference renderers:
// each row once came out wrong, or pins a behaviour that was checked and kept.
#include <gtest/gtest.h>

#include <string>

#include "markdown/markdown.h"

namespace tavok {
namespace {

struct AuditCase {
  const char* name;
  std::string markdown;
  std::string expected;
};

void PrintTo(const AuditCase& c, std::ostream* os) {
  *os << c.name;
}
std::string CaseName(const ::testing::TestParamInfo<AuditCase>& info) {
  return info.param.name;
}

class AuditRender : public ::testing::TestWithParam<AuditCase> {};

TEST_P(AuditRender, WritesTheExpectedHtml) {
  EXPECT_EQ(render_markdown_html(GetParam().markdown), GetParam().expected)
      << "markdown: " << GetParam().markdown;
}

INSTANTIATE_TEST_SUITE_P(
    LazyContinuation, AuditRender,
    ::testing::Values(
        // A lazy line loses its leading whitespace as every paragraph line
        // does; it used to keep it, which showed inside code spans and raw HTML.
        AuditCase{"CodeSpanInListItem", "- x `a\n b`",
                  "<ul>\n<li>x <code>a b</code></li>\n</ul>\n"},
        AuditCase{
            "CodeSpanInNestedItem", "1. 2) `a [\n    ``g`",
            "<ol>\n<li>\n<ol start=\"2\">\n<li><code>a [ ``g</code></li>\n</ol>\n</li>\n</ol>\n"},
        AuditCase{"RawHtmlInQuote", "> a <!X\n    b>",
                  "<blockquote>\n<p>a <!X\nb></p>\n</blockquote>\n"},
        AuditCase{"TabsInQuote", "> `a\n\t\tb`",
                  "<blockquote>\n<p><code>a b</code></p>\n</blockquote>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    UnderlineAfterDefinitions, AuditRender,
    ::testing::Values(
        // Below lines that were all link reference definitions there is no
        // heading text: "---" is a thematic break (it used to be the paragraph
        // text "---"), "===" stays text.
        AuditCase{"HyphensAreARule", "[a]: /u\n---\n", "<hr />\n"},
        AuditCase{"HyphensAreARuleThenText", "[a]: /u\n---\n[a]",
                  "<hr />\n<p><a href=\"/u\">a</a></p>\n"},
        AuditCase{"InQuote", "> [a]: /u\n> ---\n", "<blockquote>\n<hr />\n</blockquote>\n"},
        AuditCase{"InListItem", "- [a]: /u\n  ---\n", "<ul>\n<li>\n<hr />\n</li>\n</ul>\n"},
        AuditCase{"EqualsStayText", "[a]: /u\n===\n[a]", "<p>===\n<a href=\"/u\">a</a></p>\n"},
        AuditCase{"TextBeforeDefinitionIsAHeading", "x\n[a]: /u\n---\n", "<h2>x\n[a]: /u</h2>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    EmptyItemThenBlankLine, AuditRender,
    ::testing::Values(
        // A list item may begin with at most one blank line. A second blank
        // line ends it, also when it holds spaces or tabs reaching the
        // content column; such a line used to keep the item open.
        AuditCase{"EmptyLine", "-\n\n  foo", "<ul>\n<li></li>\n</ul>\n<p>foo</p>\n"},
        AuditCase{"SpacesLine", "-\n  \n  foo", "<ul>\n<li></li>\n</ul>\n<p>foo</p>\n"},
        AuditCase{"TabLine", "*\n\t\n  x", "<ul>\n<li></li>\n</ul>\n<p>x</p>\n"},
        AuditCase{"NextItemIsASibling", "*\n  \n  * x",
                  "<ul>\n<li></li>\n<li>\n<p>x</p>\n</li>\n</ul>\n"},
        AuditCase{"OrderedItem", "1.\n   \n   x", "<ol>\n<li></li>\n</ol>\n<p>x</p>\n"},
        AuditCase{"ItemWithContentGoesOn", "-\n  foo\n  \n  bar",
                  "<ul>\n<li>\n<p>foo</p>\n<p>bar</p>\n</li>\n</ul>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    LineEndings, AuditRender,
    ::testing::Values(
        // Raw HTML is written through as the parser reports it; like the
        // CommonMark reference renderers, every line ending in it (CR LF or a
        // lone CR) is reported as a line feed, as in code blocks and text.
        AuditCase{"HtmlBlockCrLf", "<div>\r\na\r\n</div>\r\n", "<div>\na\n</div>\n"},
        AuditCase{"HtmlBlockLoneCr", "<div>\ra\r</div>\r", "<div>\na\n</div>\n"},
        AuditCase{"HtmlCommentCrLf", "<!--\r\nx\r\n-->", "<!--\nx\n-->\n"},
        AuditCase{"InlineHtmlCrLf", "a <b\r\nc=\"d\"> e", "<p>a <b\nc=\"d\"> e</p>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    FormFeedAndVerticalTab, AuditRender,
    ::testing::Values(
        // Only spaces and tabs make a line blank, are trimmed off paragraphs,
        // headings, info strings and labels, and may follow a list marker;
        // U+000B and U+000C are ordinary characters there. They used to count
        // as white space, so that a line of one form feed vanished.
        AuditCase{"FormFeedLineIsAParagraph", "\x0c", "<p>\x0c</p>\n"},
        AuditCase{"VerticalTabLineIsAParagraph", "\x0b\n\nb", "<p>\x0b</p>\n<p>b</p>\n"},
        AuditCase{"NotAfterABulletMarker",
                  "-\x0b"
                  "a",
                  "<p>-\x0b"
                  "a</p>\n"},
        AuditCase{"NotAfterAnOrderedMarker",
                  "1.\x0c"
                  "a",
                  "<p>1.\x0c"
                  "a</p>\n"},
        AuditCase{"NotAnotherItem",
                  "* a\n*\x0c"
                  "a",
                  "<ul>\n<li>a\n*\x0c"
                  "a</li>\n</ul>\n"},
        AuditCase{"ItemHoldingAFormFeed", "- \x0c", "<ul>\n<li>\x0c</li>\n</ul>\n"},
        AuditCase{"KeptAtAtxHeadingEnd", "# a\x0c", "<h1>a\x0c</h1>\n"},
        AuditCase{"KeptAtAtxHeadingStart",
                  "# \x0c"
                  "a #",
                  "<h1>\x0c"
                  "a</h1>\n"},
        AuditCase{"KeptAtSetextHeadingEnd", "a\x0c\n===", "<h1>a\x0c</h1>\n"},
        AuditCase{"NotPartOfASetextUnderline", "a\n===\x0c", "<p>a\n===\x0c</p>\n"},
        AuditCase{"NotPartOfAThematicBreak", "***\x0c", "<p>***\x0c</p>\n"},
        AuditCase{"LazyLineInItem", "- a\n\x0c\n- b",
                  "<ul>\n<li>a\n\x0c</li>\n<li>b</li>\n</ul>\n"},
        AuditCase{"ParagraphInQuote", "> a\x0c\n\x0c",
                  "<blockquote>\n<p>a\x0c\n\x0c</p>\n</blockquote>\n"},
        AuditCase{"ParagraphAfterDefinition", "[a]: /u\n\x0c", "<p>\x0c</p>\n"},
        AuditCase{"LastLineOfIndentedCode", "    a\n    \x0c\n",
                  "<pre><code>a\n\x0c\n</code></pre>\n"},
        AuditCase{"InfoStringKeepsIt", "```\x0cx\x0c\nz\n```",
                  "<pre><code class=\"language-\x0cx\x0c\">z\n</code></pre>\n"},
        AuditCase{"NotCollapsedInLabels",
                  "[a\x0c"
                  "b]: /u\n\n[a b]",
                  "<p>[a b]</p>\n"},
        AuditCase{"KeptInTableCells",
                  "|a|\n|-|\n|\x0c"
                  "b\x0c|",
                  "<table><thead><tr><th>a</th></tr></thead><tbody>\n<tr><td>\x0c"
                  "b\x0c</td></tr>\n</tbody></table>\n"},
        AuditCase{"LabelOfOneFormFeed", "[\x0c]: a\n\n[\x0c]", "<p><a href=\"a\">\x0c</a></p>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Looseness, AuditRender,
    ::testing::Values(
        // A link reference definition is a block: with a blank line between
        // it and the next block, its list is loose. It used to vanish before
        // the list was judged.
        AuditCase{"DefinitionThenBlankThenParagraph", "- [a]: /u\n\n  b",
                  "<ul>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
        AuditCase{"TwoDefinitionsInOrderedItem", "1. [a]: /u\n   [b]: /v\n\n   c",
                  "<ol>\n<li>\n<p>c</p>\n</li>\n</ol>\n"},
        AuditCase{
            "DefinitionInMiddleItem", "- a\n- [a]: /u\n\n  b\n- c",
            "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n<li>\n<p>c</p>\n</li>\n</ul>\n"},
        AuditCase{"InsideAQuote", "> - [a]: /u\n>\n>   b",
                  "<blockquote>\n<ul>\n<li>\n<p>b</p>\n</li>\n</ul>\n</blockquote>\n"},
        AuditCase{"DefinitionWithoutBlankStaysTight", "- [a]: /u\n  ---\n- b",
                  "<ul>\n<li>\n<hr />\n</li>\n<li>b</li>\n</ul>\n"},
        AuditCase{"DefinitionLastInItemStaysTight", "- a\n  [b]: /u\n- [c]: /v\n\n",
                  "<ul>\n<li>a\n[b]: /u</li>\n<li></li>\n</ul>\n"},
        // A blank line inside a nested item counts for that item alone: the
        // outer list stays tight. Once a list opened below the nested item,
        // the blank line used to go on counting for it.
        AuditCase{"BlankInNestedItemThenDeeperList", "- a\n  - b\n\n    *\n  c",
                  "<ul>\n<li>a\n<ul>\n<li>\n<p>b</p>\n<ul>\n<li></li>\n</ul>\n</li>\n</ul>\n"
                  "c</li>\n</ul>\n"},
        AuditCase{"BlankInNestedItemThenDeeperQuote", "- a\n  - b\n\n    > q\n  c",
                  "<ul>\n<li>a\n<ul>\n<li>\n<p>b</p>\n<blockquote>\n<p>q\nc</p>\n"
                  "</blockquote>\n</li>\n</ul>\n</li>\n</ul>\n"}),
    CaseName);

const std::string kBox = "<input disabled=\"\" type=\"checkbox\"/>\n";
const std::string kTickedBox = "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n";

INSTANTIATE_TEST_SUITE_P(
    EmptyTaskItems, AuditRender,
    ::testing::Values(
        // The space or tab after the box is part of the marker, also when
        // nothing follows it; the item used to show "[ ]" as text.
        AuditCase{"Space", "- [ ] ", "<ul>\n<li>" + kBox + "</li>\n</ul>\n"},
        AuditCase{"Tab", "1. [x]\t", "<ol>\n<li>" + kTickedBox + "</li>\n</ol>\n"},
        AuditCase{"TwoSpaces", "- [X]  \n- [ ] a",
                  "<ul>\n<li>" + kTickedBox + "</li>\n<li>" + kBox + "a</li>\n</ul>\n"},
        AuditCase{"TextOnTheNextLine", "- [ ] \n  milk",
                  "<ul>\n<li>" + kBox + "milk</li>\n</ul>\n"},
        AuditCase{"FormFeedAfterTheMarkerIsText", "- [ ]\t\x0cmilk",
                  "<ul>\n<li>" + kBox + "\x0cmilk</li>\n</ul>\n"},
        AuditCase{"NoSpaceNoBox", "- [ ]", "<ul>\n<li>[ ]</li>\n</ul>\n"},
        // The marker starts the item's first block; a definition before it
        // is a block of its own.
        AuditCase{"NotAfterADefinition", "*\t[x]:\"\n[x] ",
                  "<ul>\n<li><a href=\"%22\">x</a></li>\n</ul>\n"},
        AuditCase{"NotAfterDefinitionsAndABlankLine", "- [a]: /u\n\n  [ ] b",
                  "<ul>\n<li>\n<p>[ ] b</p>\n</li>\n</ul>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    ImageAltText, AuditRender,
    ::testing::Values(
        // Only line breaks become spaces in alt text; a line feed that is a
        // character of the text (a character reference, raw HTML) stays.
        AuditCase{"LineFeedReference", "![a&#10;b](x)", "<p><img src=\"x\" alt=\"a\nb\" /></p>\n"},
        AuditCase{"HexLineFeedReference", "![a&#xA;b\nc](x)",
                  "<p><img src=\"x\" alt=\"a\nb c\" /></p>\n"},
        AuditCase{"RawHtmlLineFeed", "![a <b\nc=\"d\">\ne](x)",
                  "<p><img src=\"x\" alt=\"a &lt;b\nc=&quot;d&quot;&gt; e\" /></p>\n"},
        AuditCase{"SoftBreakInNestedLink", "![a [b\nc](y) d\ne](x)",
                  "<p><img src=\"x\" alt=\"a b c d e\" /></p>\n"},
        AuditCase{"NotAnImageKeepsItsLineFeeds", "x ![a\nb\n[c](d)\ne",
                  "<p>x ![a\nb\n<a href=\"d\">c</a>\ne</p>\n"}),
    CaseName);

class AuditBlocks : public ::testing::TestWithParam<AuditCase> {};

TEST_P(AuditBlocks, ListsTheTopLevelBlocks) {
  EXPECT_EQ(markdown_block_list(GetParam().markdown), GetParam().expected)
      << "markdown: " << GetParam().markdown;
}

INSTANTIATE_TEST_SUITE_P(
    Found, AuditBlocks,
    ::testing::Values(
        // The break after the definitions is a rule block of its own; it used
        // to start a "text" block whose slice rendered as "<hr />" and a paragraph.
        AuditCase{"EmptyItemEndsAtIndentedBlankLine", "-\n  \n  foo\n",
                  R"([{"html":"<ul>\n<li></li>\n</ul>\n","kind":"list","open":false},)"
                  R"({"html":"<p>foo</p>\n","kind":"text","open":true}])"},
        // A paragraph's slice keeps the link reference definitions it begins
        // with: its first line left, alone, used to read as another block
        // (a list, an indented code block) under the paragraph's kind.
        AuditCase{"ParagraphNotAList", "[a]: /u\n2) o\n",
                  R"([{"html":"<p>2) o</p>\n","kind":"text","open":true}])"},
        AuditCase{"ParagraphNotCode", "[a]: /u\n    - n\n",
                  R"([{"html":"<p>- n</p>\n","kind":"text","open":true}])"},
        AuditCase{"ParagraphNotAnEmptyItem", "[a]: /u\n*\n",
                  R"([{"html":"<p>*</p>\n","kind":"text","open":true}])"},
        AuditCase{"HeadingNotAList", "[a]: /u\n1.\n\tcode\n===\n",
                  R"([{"html":"<h1>1.\ncode</h1>\n","kind":"heading","open":true}])"},
        AuditCase{
            "TableAfterDefinitions", "[a]: /u\n| x |\n| - |\n",
            R"([{"html":"<table><thead><tr><th>x</th></tr></thead><tbody>\n</tbody></table>\n",)"
            R"("kind":"table","open":true}])"},
        AuditCase{"RuleThenParagraph", "[a]: /u\n[b]: /v\n---\nx\n",
                  R"([{"html":"<hr>","kind":"rule","open":false},)"
                  R"({"html":"<p>x</p>\n","kind":"text","open":true}])"},
        // Each block's html is its rendering in place. A table whose header
        // continues a paragraph four columns in used to be sliced from the
        // header's line start, which alone reads as a code block.
        AuditCase{"TableHeaderIndentedFourColumns", "a\n    b|c\n-|-\n",
                  R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                  R"({"html":"<table><thead><tr><th>b</th><th>c</th></tr></thead><tbody>\n</tbody>)"
                  R"(</table>\n","kind":"table","open":true}])"},
        AuditCase{
            "TableHeaderIndentedByTab", "a\n\tb|c\n-|-\nd|e\n",
            R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
            R"({"html":"<table><thead><tr><th>b</th><th>c</th></tr></thead><tbody>\n)"
            R"(<tr><td>d</td><td>e</td></tr>\n</tbody></table>\n","kind":"table","open":true}])"},
        // Alone, such a header line could read as a block quote, a list
        // item or a raw HTML block; in place it is a table row.
        AuditCase{"TableHeaderLooksLikeAQuote", "=\n\t>|!\n-|-",
                  R"([{"html":"<p>=</p>\n","kind":"text","open":false},)"
                  R"({"html":"<table><thead><tr><th>&gt;</th><th>!</th></tr></thead><tbody>\n)"
                  R"(</tbody></table>\n","kind":"table","open":true}])"},
        AuditCase{"TableHeaderLooksLikeAnItem", "a\n2) b|c\n-|-",
                  R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                  R"({"html":"<table><thead><tr><th>2) b</th><th>c</th></tr></thead><tbody>\n)"
                  R"(</tbody></table>\n","kind":"table","open":true}])"},
        AuditCase{"TableHeaderLooksLikeHtml", "a\n    <div>|b\n-|-",
                  R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                  R"({"html":"<table><thead><tr><th><div></th><th>b</th></tr></thead><tbody>\n)"
                  R"(</tbody></table>\n","kind":"table","open":true}])"},
        AuditCase{"TableHeaderIsAnIndentedEqualsSign", "a\n    =\n:-",
                  R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                  R"({"html":"<table><thead><tr><th style=\"text-align: left\">=</th></tr></thead>)"
                  R"(<tbody>\n</tbody></table>\n","kind":"table","open":true}])"},
        AuditCase{"TableHeaderIsADelimiterRow", "\"||\n-|\n|-",
                  R"([{"html":"<p>\"||</p>\n","kind":"text","open":false},)"
                  R"({"html":"<table><thead><tr><th>-</th></tr></thead><tbody>\n)"
                  R"(</tbody></table>\n","kind":"table","open":true}])"},
        // A block may begin with U+FEFF: it is a byte-order mark only at the
        // very start of the text, and the block's slice used to lose it.
        AuditCase{"BlockBeginningWithFeff",
                  "a\n\n\xEF\xBB\xBF"
                  "b\n",
                  R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                  "{\"html\":\"<p>\xEF\xBB\xBF"
                  R"(b</p>\n","kind":"text","open":true}])"},
        AuditCase{"MarkAtTheStartThenFeffBlock",
                  "\xEF\xBB\xBF"
                  "a\n\n\xEF\xBB\xBF"
                  "b",
                  R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                  "{\"html\":\"<p>\xEF\xBB\xBF"
                  R"(b</p>\n","kind":"text","open":true}])"},
        // Definitions standing alone between blocks are no block, but the
        // list holding one is loose in its own html too.
        AuditCase{"DefinitionsBetweenBlocks", "a\n\n[r]: /u\n\n- [s]: /v\n\n  b\n",
                  R"([{"html":"<p>a</p>\n","kind":"text","open":false},)"
                  R"({"html":"<ul>\n<li>\n<p>b</p>\n</li>\n</ul>\n","kind":"list","open":true}])"}),
    CaseName);

TEST(AuditByteOrderMark, LeadingMarkIsNotText) {
  EXPECT_EQ(render_markdown_html("\xEF\xBB\xBF# h\n"), "<h1>h</h1>\n");
  EXPECT_EQ(markdown_block_list("\xEF\xBB\xBF# h\n"),
            R"([{"html":"<h1>h</h1>\n","kind":"heading","open":true}])");
  // Only at the very start: elsewhere it is an ordinary character.
  EXPECT_EQ(render_markdown_html("a\n\xEF\xBB\xBF# h\n"), "<p>a\n\xEF\xBB\xBF# h</p>\n");
}

}  // namespace
}  // namespace tavok
