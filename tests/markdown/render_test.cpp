// `render_markdown_html`: the HTML forms, the line-feed rule, the escaping
// rules, footnotes, heading attributes and the extensions left off.
#include <gtest/gtest.h>

#include <string>

#include "markdown/markdown.h"

namespace tavok {
namespace {

struct RenderCase {
  const char* name;
  std::string markdown;
  std::string html;
};

void PrintTo(const RenderCase& c, std::ostream* os) {
  *os << c.name;
}
std::string CaseName(const ::testing::TestParamInfo<RenderCase>& info) {
  return info.param.name;
}

class Render : public ::testing::TestWithParam<RenderCase> {};

TEST_P(Render, WritesTheExpectedHtml) {
  EXPECT_EQ(render_markdown_html(GetParam().markdown), GetParam().html)
      << "markdown: " << GetParam().markdown;
}

const std::string kUnticked = "<input disabled=\"\" type=\"checkbox\"/>\n";
const std::string kTicked = "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n";

INSTANTIATE_TEST_SUITE_P(
    Forms, Render,
    ::testing::Values(
        RenderCase{"Empty", "", ""}, RenderCase{"OnlyBlankLines", "\n\n  \n\t\n", ""},
        RenderCase{"Paragraph", "Hello", "<p>Hello</p>\n"},
        RenderCase{"HeadingWithoutId", "# Title", "<h1>Title</h1>\n"},
        RenderCase{"OrderedStart", "3. a\n4. b\n",
                   "<ol start=\"3\">\n<li>a</li>\n<li>b</li>\n</ol>\n"},
        RenderCase{"HardAndSoftBreaks", "a  \nb\\\nc\nd", "<p>a<br />\nb<br />\nc\nd</p>\n"},
        RenderCase{"SpacesAndTabsBeforeLineEndDropped", "a\t\nb \t  \nc \\\nd",
                   "<p>a\nb<br />\nc <br />\nd</p>\n"},
        RenderCase{"ThematicBreak", "***", "<hr />\n"},
        RenderCase{"CodeLanguageUpToFirstSpace", "```rust ignore\nfn\n```",
                   "<pre><code class=\"language-rust\">fn\n</code></pre>\n"},
        RenderCase{"CodeLanguageEscapedAsAttribute", "```a\"b\nx\n```",
                   "<pre><code class=\"language-a&quot;b\">x\n</code></pre>\n"},
        RenderCase{"Strikethrough", "~~gone~~ and ~one~ but ~~~three~~~",
                   "<p><del>gone</del> and <del>one</del> but ~~~three~~~</p>\n"},
        RenderCase{"TaskListTight", "- [ ] milk\n- [x] bread\n",
                   "<ul>\n<li>" + kUnticked + "milk</li>\n<li>" + kTicked + "bread</li>\n</ul>\n"},
        RenderCase{"TaskListLoose", "- [X] a\n\n- [ ] b\n",
                   "<ul>\n<li>\n<p>" + kTicked + "a</p>\n</li>\n<li>\n<p>" + kUnticked +
                       "b</p>\n</li>\n</ul>\n"},
        RenderCase{"TaskMarkerNeedsSpaceOrTab", "- [ ]\n  milk\n- [x]\tbread\n",
                   "<ul>\n<li>[ ]\nmilk</li>\n<li>" + kTicked + "bread</li>\n</ul>\n"},
        RenderCase{"TaskMarkerOnlyAtItemStart", "- a [ ] b\n\n[ ] c\n",
                   "<ul>\n<li>a [ ] b</li>\n</ul>\n<p>[ ] c</p>\n"},
        RenderCase{
            "TableAlignments", "| a | b | c | d |\n| :-- | :-: | --: | --- |\n| 1 | 2 | 3 | 4 |\n",
            "<table><thead><tr><th style=\"text-align: left\">a</th><th style=\"text-align: "
            "center\">b</th><th style=\"text-align: right\">c</th><th>d</th></tr></thead><tbody>\n"
            "<tr><td style=\"text-align: left\">1</td><td style=\"text-align: center\">2</td>"
            "<td style=\"text-align: right\">3</td><td>4</td></tr>\n</tbody></table>\n"},
        RenderCase{
            "TableRowsPaddedAndCut", "| a | b |\n| - | - |\n| 1 | 2 | 3 |\n| 4 |\n",
            "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody>\n"
            "<tr><td>1</td><td>2</td></tr>\n<tr><td>4</td><td></td></tr>\n</tbody></table>\n"},
        RenderCase{"TableAfterParagraphLines", "intro\n| a |\n| - |\n| b |\n",
                   "<p>intro</p>\n<table><thead><tr><th>a</th></tr></thead><tbody>\n"
                   "<tr><td>b</td></tr>\n</tbody></table>\n"},
        RenderCase{"TableAfterLinesThatAreOnlyDefinitions", "[q]:\"\n*\n|-",
                   "<table><thead><tr><th>*</th></tr></thead><tbody>\n</tbody></table>\n"},
        RenderCase{"TableHasNoLineFeedInFront", "- a\n\n  | x |\n  | - |\n",
                   "<ul>\n<li>\n<p>a</p>\n<table><thead><tr><th>x</th></tr></thead><tbody>\n"
                   "</tbody></table>\n</li>\n</ul>\n"},
        RenderCase{"TableCellCountMismatchIsParagraph", "| a | b |\n| - |\n",
                   "<p>| a | b |\n| - |</p>\n"},
        RenderCase{"TableHeaderNotALazyLine", ">a\n |||a\n>-|-|-",
                   "<blockquote>\n<p>a\n|||a\n-|-|-</p>\n</blockquote>\n"},
        RenderCase{"TableHeaderNotALazyLineInAList", "- a\nb|c\n  -|-\n",
                   "<ul>\n<li>a\nb|c\n-|-</li>\n</ul>\n"},
        RenderCase{"LonePipeIsNoHeaderRow", "|\n-|", "<p>|\n-|</p>\n"},
        RenderCase{"LonePipeEndsTheTable", "a|\n-|\n | \n| |\n",
                   "<table><thead><tr><th>a</th></tr></thead><tbody>\n</tbody></table>\n"
                   "<p>|\n| |</p>\n"},
        RenderCase{"EmptyCellsBetweenPipesAreRows", "a|\n-|\n||\n| |\n",
                   "<table><thead><tr><th>a</th></tr></thead><tbody>\n"
                   "<tr><td></td></tr>\n<tr><td></td></tr>\n</tbody></table>\n"},
        RenderCase{"TableCellEscapes", "| a \\| b | c\\d \\\\|\n|-|-|\n|x\\|y| \\\\\\|z\n",
                   "<table><thead><tr><th>a | b</th><th>c\\d \\</th></tr></thead><tbody>\n"
                   "<tr><td>x|y</td><td>\\|z</td></tr>\n</tbody></table>\n"},
        RenderCase{"NestedListLineFeeds", "- a\n  - b\n",
                   "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>\n</ul>\n"},
        RenderCase{"BlockQuote", "> q", "<blockquote>\n<p>q</p>\n</blockquote>\n"},
        RenderCase{"LinkTitleOnlyWhenNotEmpty", "[a](/u \"\") [b](/v \"t\")",
                   "<p><a href=\"/u\">a</a> <a href=\"/v\" title=\"t\">b</a></p>\n"},
        RenderCase{"EmailAutolink", "<me@example.com>",
                   "<p><a href=\"mailto:me@example.com\">me@example.com</a></p>\n"},
        RenderCase{"ReferenceLinkCaseFolded", "[Foo Bar]\n\n[foo   bar]: /x 'T'",
                   "<p><a href=\"/x\" title=\"T\">Foo Bar</a></p>\n"},
        RenderCase{"NulBecomesReplacementCharacter", std::string("a\0b", 3),
                   "<p>a\xEF\xBF\xBD"
                   "b</p>\n"},
        RenderCase{"CarriageReturnLineEndings", "a\r\nb\rc\r\n\r\n    x\r\n",
                   "<p>a\nb\nc</p>\n<pre><code>x\n</code></pre>\n"},
        RenderCase{"LineEndingsMixedInEveryOrder", "a\r\r\nb\n\rc\r\n\nd\re",
                   "<p>a</p>\n<p>b</p>\n<p>c</p>\n<p>d\ne</p>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    ExtensionsOff, Render,
    ::testing::Values(
        RenderCase{"FrontMatterIsMarkdown", "---\ntitle: x\n---\n", "<hr />\n<h2>title: x</h2>\n"},
        RenderCase{"PlusFrontMatter", "+++\na = 1\n+++\n", "<p>+++\na = 1\n+++</p>\n"},
        RenderCase{"NoMath", "$x$ and $$y$$", "<p>$x$ and $$y$$</p>\n"},
        RenderCase{"NoSmartPunctuation", "\"quoted\" -- 'text'...",
                   "<p>\"quoted\" -- 'text'...</p>\n"},
        RenderCase{"NoAlerts", "> [!NOTE]\n> text",
                   "<blockquote>\n<p>[!NOTE]\ntext</p>\n</blockquote>\n"},
        RenderCase{"NoDefinitionLists", "Term\n: meaning", "<p>Term\n: meaning</p>\n"},
        RenderCase{"NoTagFilter", "<script>alert(1)</script>\n\nx <title>t</title>",
                   "<script>alert(1)</script>\n<p>x <title>t</title></p>\n"},
        RenderCase{
            "NoBareAddressAutolinks", "see http://a.com and <http://a.com> www.b.org",
            "<p>see http://a.com and <a href=\"http://a.com\">http://a.com</a> www.b.org</p>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Escaping, Render,
    ::testing::Values(
        RenderCase{"TextEscapesOnlyAmpLtGt", "AT&T <b> 5 > 3 \"q\" 'a'",
                   "<p>AT&amp;T <b> 5 &gt; 3 \"q\" 'a'</p>\n"},
        RenderCase{"ReferencesDecodedThenEscaped", "&lt;&amp;&quot;&#39;&#x41;&copy;&bogus;",
                   "<p>&lt;&amp;\"'A\xC2\xA9&amp;bogus;</p>\n"},
        RenderCase{"InlineCodeEscaped", "`<a href=\"x\">&`",
                   "<p><code>&lt;a href=\"x\"&gt;&amp;</code></p>\n"},
        RenderCase{"TitleAttribute", "[a](/u \"x'y&z<\\\"\")",
                   "<p><a href=\"/u\" title=\"x&#39;y&amp;z&lt;&quot;\">a</a></p>\n"},
        RenderCase{"UrlWithSpaceInBrackets", "[a](<a b>)", "<p><a href=\"a%20b\">a</a></p>\n"},
        RenderCase{"UrlSafeCharacters", "[a](/!#$%()*+,-./:;=?@^_~x)",
                   "<p><a href=\"/!#$%()*+,-./:;=?@^_~x\">a</a></p>\n"},
        RenderCase{"UrlAmpersandApostropheAndOthers", "[a](/?a=1&b='2'\"[\\]`{|}\\\\)",
                   "<p><a href=\"/?a=1&amp;b=&#x27;2&#x27;%22%5B%5D%60%7B%7C%7D%5C\">a</a></p>\n"},
        RenderCase{"UrlNonAsciiBytes", "[a](/\xC3\xA9)", "<p><a href=\"/%C3%A9\">a</a></p>\n"},
        RenderCase{"UrlExistingPercentEscapeKept", "[a](/a%20b%zz)",
                   "<p><a href=\"/a%20b%zz\">a</a></p>\n"},
        RenderCase{"ImageAltIsPlainText", "![x *y* `c`\nz](/i.png \"t'\")",
                   "<p><img src=\"/i.png\" alt=\"x y c z\" title=\"t&#39;\" /></p>\n"},
        RenderCase{"ImageAltEscapedAsAttribute", "![a \"b\" & 'c'](/i)",
                   "<p><img src=\"/i\" alt=\"a &quot;b&quot; &amp; &#39;c&#39;\" /></p>\n"},
        RenderCase{"RawHtmlWrittenUnchanged",
                   "<div class='x'>\n& <\n</div>\n\na <span a=\"1\">b</span>",
                   "<div class='x'>\n& <\n</div>\n<p>a <span a=\"1\">b</span></p>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    HeadingAttributes, Render,
    ::testing::Values(
        RenderCase{"IdAndClasses", "# Title {#intro .lead .wide}",
                   "<h1 id=\"intro\" class=\"lead wide\">Title</h1>\n"},
        RenderCase{"LastIdWinsThenClassesThenOthers", "## A {.c1 #x key=v #y .c2 flag}",
                   "<h2 id=\"y\" class=\"c1 c2\" key=\"v\" flag=\"\">A</h2>\n"},
        RenderCase{"ValuesEscaped", "# A {#a\"b k='v&}",
                   "<h1 id=\"a&quot;b\" k=\"&#39;v&amp;\">A</h1>\n"},
        RenderCase{"ClosingHashesBeforeGroup", "### A ### {#z}", "<h3 id=\"z\">A</h3>\n"},
        RenderCase{"Setext", "Title {#t .c}\n=====", "<h1 id=\"t\" class=\"c\">Title</h1>\n"},
        RenderCase{"SetextLevelTwo", "Sub {#s}\n---", "<h2 id=\"s\">Sub</h2>\n"},
        RenderCase{"SetextGroupOnLastLineOnly", "a {\nb}\n===", "<h1>a {\nb}</h1>\n"},
        RenderCase{"EmptyGroupRemoved", "# A {}", "<h1>A</h1>\n"},
        RenderCase{"OnlyAtTheEnd", "# A {#x} b", "<h1>A {#x} b</h1>\n"},
        RenderCase{"NotOnParagraphs", "text {#x}", "<p>text {#x}</p>\n"}),
    CaseName);

const std::string kRef1 = "<sup class=\"footnote-reference\"><a href=\"#n\">1</a></sup>";

INSTANTIATE_TEST_SUITE_P(
    Footnotes, Render,
    ::testing::Values(
        RenderCase{"ReferenceAndDefinition", "Text[^n].\n\n[^n]: Note.\n",
                   "<p>Text" + kRef1 +
                       ".</p>\n<div class=\"footnote-definition\" id=\"n\"><sup "
                       "class=\"footnote-definition-label\">1</sup>\n<p>Note.</p>\n</div>\n"},
        RenderCase{"NumberedByFirstAppearance", "a[^b] b[^a] c[^b]\n\n[^a]: A\n[^b]: B\n",
                   "<p>a<sup class=\"footnote-reference\"><a href=\"#b\">1</a></sup> b<sup "
                   "class=\"footnote-reference\"><a href=\"#a\">2</a></sup> c<sup "
                   "class=\"footnote-reference\"><a href=\"#b\">1</a></sup></p>\n"
                   "<div class=\"footnote-definition\" id=\"a\"><sup "
                   "class=\"footnote-definition-label\">2</sup>\n<p>A</p>\n</div>\n"
                   "<div class=\"footnote-definition\" id=\"b\"><sup "
                   "class=\"footnote-definition-label\">1</sup>\n<p>B</p>\n</div>\n"},
        RenderCase{"DefinitionBeforeReference", "[^d]: first\n\nthen[^d]\n",
                   "<div class=\"footnote-definition\" id=\"d\"><sup "
                   "class=\"footnote-definition-label\">1</sup>\n<p>first</p>\n</div>\n"
                   "<p>then<sup class=\"footnote-reference\"><a href=\"#d\">1</a></sup></p>\n"},
        RenderCase{"LabelsMatchCaseFolded", "x[^Note]\n\n[^note]: y\n",
                   "<p>x<sup class=\"footnote-reference\"><a href=\"#Note\">1</a></sup></p>\n"
                   "<div class=\"footnote-definition\" id=\"note\"><sup "
                   "class=\"footnote-definition-label\">1</sup>\n<p>y</p>\n</div>\n"},
        RenderCase{"LabelWhitespaceCollapsed", "x[^my  Note]\n\n[^My note]: y\n",
                   "<p>x<sup class=\"footnote-reference\"><a href=\"#my  Note\">1</a></sup></p>\n"
                   "<div class=\"footnote-definition\" id=\"My note\"><sup "
                   "class=\"footnote-definition-label\">1</sup>\n<p>y</p>\n</div>\n"},
        RenderCase{"UndefinedStaysText", "x[^nope] y\n\n[^other]: z\n",
                   "<p>x[^nope] y</p>\n<div class=\"footnote-definition\" id=\"other\"><sup "
                   "class=\"footnote-definition-label\">1</sup>\n<p>z</p>\n</div>\n"},
        RenderCase{"DefinitionContinuedByIndentedLines",
                   "[^n]: one\n\n    two\n    > three\nafter\n\nout\n",
                   "<div class=\"footnote-definition\" id=\"n\"><sup "
                   "class=\"footnote-definition-label\">1</sup>\n<p>one</p>\n<p>two</p>\n"
                   "<blockquote>\n<p>three\nafter</p>\n</blockquote>\n</div>\n<p>out</p>\n"},
        RenderCase{"EmptyDefinition", "[^e]:\n",
                   "<div class=\"footnote-definition\" id=\"e\"><sup "
                   "class=\"footnote-definition-label\">1</sup></div>\n"},
        RenderCase{"ReferenceInImageAlt", "![see[^n]](/i)\n\n[^n]: x\n",
                   "<p><img src=\"/i\" alt=\"see[1]\" /></p>\n<div class=\"footnote-definition\" "
                   "id=\"n\"><sup class=\"footnote-definition-label\">1</sup>\n<p>x</p>\n</div>\n"},
        RenderCase{"LabelEscapedAsAttribute", "x[^a&b]\n\n[^a&b]: y\n",
                   "<p>x<sup class=\"footnote-reference\"><a href=\"#a&amp;b\">1</a></sup></p>\n"
                   "<div class=\"footnote-definition\" id=\"a&amp;b\"><sup "
                   "class=\"footnote-definition-label\">1</sup>\n<p>y</p>\n</div>\n"}),
    CaseName);

TEST(RenderFootnotes, NumberingRestartsInEveryCall) {
  std::string md = "b[^b] a[^a]\n\n[^a]: A\n\n[^b]: B\n";
  std::string first = render_markdown_html(md);
  EXPECT_EQ(render_markdown_html(md), first);
  EXPECT_NE(first.find("<a href=\"#b\">1</a>"), std::string::npos);
}

}  // namespace
}  // namespace tavok

namespace tavok {
namespace {

// A text of several megabytes is held in large arrays that the renderer
// gives back as it passes them, and most of its leaves are ranges of the
// text itself while some are copies (indented, quoted, tab-expanded, CR LF
// lines, tables with escaped pipes). Copies of one sample, each closed by a
// thematic break, must render as that sample does, copy after copy, and the
// block list likewise.
TEST(RenderLongText, EveryCopyOfASampleRendersAlike) {
  const std::string sample =
      "# Head {#h .c}\n\nSome *text* with `code` and a [link](/u \"t\").\nNext line\\\nend.\n\n"
      "| a | b \\| c |\n|:-|-:|\n| 1 | x \\| y |\n| 2 |\n\n"
      "| p | q |\n| - | - |\n| *r* | s |\n\n"
      "- item\n  continued\n- [x] done\n\t- tabbed\n\n"
      "> quoted\n> *lines*\nlazy\n\n"
      "    indented\n\tcode\n\n"
      "```js\nfenced <b>\n```\n\n"
      "crlf\r\nlines\r\n\r\n<div>\nraw\n</div>\n\n"
      "  leading spaces\n  on lines\n\n***\n\n";
  const std::string html = render_markdown_html(sample);
  std::string blocks = markdown_block_list(sample);
  ASSERT_GE(blocks.size(), 2u);
  blocks = blocks.substr(1, blocks.size() - 2);
  std::string text, want_html, want_blocks = "[";
  while (text.size() < (std::size_t{3} << 20)) {
    text += sample;
    want_html += html;
    if (want_blocks.size() > 1) want_blocks += ',';
    want_blocks += blocks;
  }
  want_blocks += ']';
  EXPECT_TRUE(render_markdown_html(text) == want_html);
  EXPECT_TRUE(markdown_block_list(text) == want_blocks);
}

// Cases found by checking `md` and `md-blocks` against the documented
// behaviour line by line and against the CommonMark reference renderers:
// each row once came out wrong, or pins a behaviour that was checked and kept.

INSTANTIATE_TEST_SUITE_P(
    LazyContinuation, Render,
    ::testing::Values(
        // A lazy line loses its leading whitespace as every paragraph line
        // does; it used to keep it, which showed inside code spans and raw HTML.
        RenderCase{"CodeSpanInListItem", "- x `a\n b`",
                   "<ul>\n<li>x <code>a b</code></li>\n</ul>\n"},
        RenderCase{
            "CodeSpanInNestedItem", "1. 2) `a [\n    ``g`",
            "<ol>\n<li>\n<ol start=\"2\">\n<li><code>a [ ``g</code></li>\n</ol>\n</li>\n</ol>\n"},
        RenderCase{"RawHtmlInQuote", "> a <!X\n    b>",
                   "<blockquote>\n<p>a <!X\nb></p>\n</blockquote>\n"},
        RenderCase{"TabsInQuote", "> `a\n\t\tb`",
                   "<blockquote>\n<p><code>a b</code></p>\n</blockquote>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    UnderlineAfterDefinitions, Render,
    ::testing::Values(
        // Below lines that were all link reference definitions there is no
        // heading text: "---" is a thematic break (it used to be the paragraph
        // text "---"), "===" stays text.
        RenderCase{"HyphensAreARule", "[a]: /u\n---\n", "<hr />\n"},
        RenderCase{"HyphensAreARuleThenText", "[a]: /u\n---\n[a]",
                   "<hr />\n<p><a href=\"/u\">a</a></p>\n"},
        RenderCase{"InQuote", "> [a]: /u\n> ---\n", "<blockquote>\n<hr />\n</blockquote>\n"},
        RenderCase{"InListItem", "- [a]: /u\n  ---\n", "<ul>\n<li>\n<hr />\n</li>\n</ul>\n"},
        RenderCase{"EqualsStayText", "[a]: /u\n===\n[a]", "<p>===\n<a href=\"/u\">a</a></p>\n"},
        RenderCase{"TextBeforeDefinitionIsAHeading", "x\n[a]: /u\n---\n", "<h2>x\n[a]: /u</h2>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    EmptyItemThenBlankLine, Render,
    ::testing::Values(
        // A list item may begin with at most one blank line. A second blank
        // line ends it, also when it holds spaces or tabs reaching the
        // content column; such a line used to keep the item open.
        RenderCase{"EmptyLine", "-\n\n  foo", "<ul>\n<li></li>\n</ul>\n<p>foo</p>\n"},
        RenderCase{"SpacesLine", "-\n  \n  foo", "<ul>\n<li></li>\n</ul>\n<p>foo</p>\n"},
        RenderCase{"TabLine", "*\n\t\n  x", "<ul>\n<li></li>\n</ul>\n<p>x</p>\n"},
        RenderCase{"NextItemIsASibling", "*\n  \n  * x",
                   "<ul>\n<li></li>\n<li>\n<p>x</p>\n</li>\n</ul>\n"},
        RenderCase{"OrderedItem", "1.\n   \n   x", "<ol>\n<li></li>\n</ol>\n<p>x</p>\n"},
        RenderCase{"ItemWithContentGoesOn", "-\n  foo\n  \n  bar",
                   "<ul>\n<li>\n<p>foo</p>\n<p>bar</p>\n</li>\n</ul>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    LineEndings, Render,
    ::testing::Values(
        // Raw HTML is written through as the parser reports it; like the
        // CommonMark reference renderers, every line ending in it (CR LF or a
        // lone CR) is reported as a line feed, as in code blocks and text.
        RenderCase{"HtmlBlockCrLf", "<div>\r\na\r\n</div>\r\n", "<div>\na\n</div>\n"},
        RenderCase{"HtmlBlockLoneCr", "<div>\ra\r</div>\r", "<div>\na\n</div>\n"},
        RenderCase{"HtmlCommentCrLf", "<!--\r\nx\r\n-->", "<!--\nx\n-->\n"},
        RenderCase{"InlineHtmlCrLf", "a <b\r\nc=\"d\"> e", "<p>a <b\nc=\"d\"> e</p>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    FormFeedAndVerticalTab, Render,
    ::testing::Values(
        // Only spaces and tabs make a line blank, are trimmed off paragraphs,
        // headings, info strings and labels, and may follow a list marker;
        // U+000B and U+000C are ordinary characters there. They used to count
        // as white space, so that a line of one form feed vanished.
        RenderCase{"FormFeedLineIsAParagraph", "\x0c", "<p>\x0c</p>\n"},
        RenderCase{"VerticalTabLineIsAParagraph", "\x0b\n\nb", "<p>\x0b</p>\n<p>b</p>\n"},
        RenderCase{"NotAfterABulletMarker",
                   "-\x0b"
                   "a",
                   "<p>-\x0b"
                   "a</p>\n"},
        RenderCase{"NotAfterAnOrderedMarker",
                   "1.\x0c"
                   "a",
                   "<p>1.\x0c"
                   "a</p>\n"},
        RenderCase{"NotAnotherItem",
                   "* a\n*\x0c"
                   "a",
                   "<ul>\n<li>a\n*\x0c"
                   "a</li>\n</ul>\n"},
        RenderCase{"ItemHoldingAFormFeed", "- \x0c", "<ul>\n<li>\x0c</li>\n</ul>\n"},
        RenderCase{"KeptAtAtxHeadingEnd", "# a\x0c", "<h1>a\x0c</h1>\n"},
        RenderCase{"KeptAtAtxHeadingStart",
                   "# \x0c"
                   "a #",
                   "<h1>\x0c"
                   "a</h1>\n"},
        RenderCase{"KeptAtSetextHeadingEnd", "a\x0c\n===", "<h1>a\x0c</h1>\n"},
        RenderCase{"NotPartOfASetextUnderline", "a\n===\x0c", "<p>a\n===\x0c</p>\n"},
        RenderCase{"NotPartOfAThematicBreak", "***\x0c", "<p>***\x0c</p>\n"},
        RenderCase{"LazyLineInItem", "- a\n\x0c\n- b",
                   "<ul>\n<li>a\n\x0c</li>\n<li>b</li>\n</ul>\n"},
        RenderCase{"ParagraphInQuote", "> a\x0c\n\x0c",
                   "<blockquote>\n<p>a\x0c\n\x0c</p>\n</blockquote>\n"},
        RenderCase{"ParagraphAfterDefinition", "[a]: /u\n\x0c", "<p>\x0c</p>\n"},
        RenderCase{"LastLineOfIndentedCode", "    a\n    \x0c\n",
                   "<pre><code>a\n\x0c\n</code></pre>\n"},
        RenderCase{"InfoStringKeepsIt", "```\x0cx\x0c\nz\n```",
                   "<pre><code class=\"language-\x0cx\x0c\">z\n</code></pre>\n"},
        RenderCase{"NotCollapsedInLabels",
                   "[a\x0c"
                   "b]: /u\n\n[a b]",
                   "<p>[a b]</p>\n"},
        RenderCase{"KeptInTableCells",
                   "|a|\n|-|\n|\x0c"
                   "b\x0c|",
                   "<table><thead><tr><th>a</th></tr></thead><tbody>\n<tr><td>\x0c"
                   "b\x0c</td></tr>\n</tbody></table>\n"},
        RenderCase{"LabelOfOneFormFeed", "[\x0c]: a\n\n[\x0c]", "<p><a href=\"a\">\x0c</a></p>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Looseness, Render,
    ::testing::Values(
        // A link reference definition is a block: with a blank line between
        // it and the next block, its list is loose. It used to vanish before
        // the list was judged.
        RenderCase{"DefinitionThenBlankThenParagraph", "- [a]: /u\n\n  b",
                   "<ul>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
        RenderCase{"TwoDefinitionsInOrderedItem", "1. [a]: /u\n   [b]: /v\n\n   c",
                   "<ol>\n<li>\n<p>c</p>\n</li>\n</ol>\n"},
        RenderCase{
            "DefinitionInMiddleItem", "- a\n- [a]: /u\n\n  b\n- c",
            "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n<li>\n<p>c</p>\n</li>\n</ul>\n"},
        RenderCase{"InsideAQuote", "> - [a]: /u\n>\n>   b",
                   "<blockquote>\n<ul>\n<li>\n<p>b</p>\n</li>\n</ul>\n</blockquote>\n"},
        RenderCase{"DefinitionWithoutBlankStaysTight", "- [a]: /u\n  ---\n- b",
                   "<ul>\n<li>\n<hr />\n</li>\n<li>b</li>\n</ul>\n"},
        RenderCase{"DefinitionLastInItemStaysTight", "- a\n  [b]: /u\n- [c]: /v\n\n",
                   "<ul>\n<li>a\n[b]: /u</li>\n<li></li>\n</ul>\n"},
        // A blank line inside a nested item counts for that item alone: the
        // outer list stays tight. Once a list opened below the nested item,
        // the blank line used to go on counting for it.
        RenderCase{"BlankInNestedItemThenDeeperList", "- a\n  - b\n\n    *\n  c",
                   "<ul>\n<li>a\n<ul>\n<li>\n<p>b</p>\n<ul>\n<li></li>\n</ul>\n</li>\n</ul>\n"
                   "c</li>\n</ul>\n"},
        RenderCase{"BlankInNestedItemThenDeeperQuote", "- a\n  - b\n\n    > q\n  c",
                   "<ul>\n<li>a\n<ul>\n<li>\n<p>b</p>\n<blockquote>\n<p>q\nc</p>\n"
                   "</blockquote>\n</li>\n</ul>\n</li>\n</ul>\n"}),
    CaseName);

const std::string kBox = "<input disabled=\"\" type=\"checkbox\"/>\n";
const std::string kTickedBox = "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n";

INSTANTIATE_TEST_SUITE_P(
    EmptyTaskItems, Render,
    ::testing::Values(
        // The space or tab after the box is part of the marker, also when
        // nothing follows it; the item used to show "[ ]" as text.
        RenderCase{"Space", "- [ ] ", "<ul>\n<li>" + kBox + "</li>\n</ul>\n"},
        RenderCase{"Tab", "1. [x]\t", "<ol>\n<li>" + kTickedBox + "</li>\n</ol>\n"},
        RenderCase{"TwoSpaces", "- [X]  \n- [ ] a",
                   "<ul>\n<li>" + kTickedBox + "</li>\n<li>" + kBox + "a</li>\n</ul>\n"},
        RenderCase{"TextOnTheNextLine", "- [ ] \n  milk",
                   "<ul>\n<li>" + kBox + "milk</li>\n</ul>\n"},
        RenderCase{"FormFeedAfterTheMarkerIsText", "- [ ]\t\x0cmilk",
                   "<ul>\n<li>" + kBox + "\x0cmilk</li>\n</ul>\n"},
        RenderCase{"NoSpaceNoBox", "- [ ]", "<ul>\n<li>[ ]</li>\n</ul>\n"},
        // The marker starts the item's first block; a definition before it
        // is a block of its own.
        RenderCase{"NotAfterADefinition", "*\t[x]:\"\n[x] ",
                   "<ul>\n<li><a href=\"%22\">x</a></li>\n</ul>\n"},
        RenderCase{"NotAfterDefinitionsAndABlankLine", "- [a]: /u\n\n  [ ] b",
                   "<ul>\n<li>\n<p>[ ] b</p>\n</li>\n</ul>\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    ImageAltText, Render,
    ::testing::Values(
        // Only line breaks become spaces in alt text; a line feed that is a
        // character of the text (a character reference, raw HTML) stays.
        RenderCase{"LineFeedReference", "![a&#10;b](x)", "<p><img src=\"x\" alt=\"a\nb\" /></p>\n"},
        RenderCase{"HexLineFeedReference", "![a&#xA;b\nc](x)",
                   "<p><img src=\"x\" alt=\"a\nb c\" /></p>\n"},
        RenderCase{"RawHtmlLineFeed", "![a <b\nc=\"d\">\ne](x)",
                   "<p><img src=\"x\" alt=\"a &lt;b\nc=&quot;d&quot;&gt; e\" /></p>\n"},
        RenderCase{"SoftBreakInNestedLink", "![a [b\nc](y) d\ne](x)",
                   "<p><img src=\"x\" alt=\"a b c d e\" /></p>\n"},
        RenderCase{"NotAnImageKeepsItsLineFeeds", "x ![a\nb\n[c](d)\ne",
                   "<p>x ![a\nb\n<a href=\"d\">c</a>\ne</p>\n"}),
    CaseName);

TEST(RenderByteOrderMark, LeadingMarkIsNotText) {
  EXPECT_EQ(render_markdown_html("\xEF\xBB\xBF# h\n"), "<h1>h</h1>\n");
  EXPECT_EQ(markdown_block_list("\xEF\xBB\xBF# h\n"),
            R"([{"html":"<h1>h</h1>\n","kind":"heading","open":true}])");
  // Only at the very start: elsewhere it is an ordinary character.
  EXPECT_EQ(render_markdown_html("a\n\xEF\xBB\xBF# h\n"), "<p>a\n\xEF\xBB\xBF# h</p>\n");
}

}  // namespace
}  // namespace tavok
