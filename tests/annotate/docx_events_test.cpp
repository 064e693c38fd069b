// Paragraph reading of word/document.xml: the event rules for empty-element
// text tags and for w:pStyle attributes that do not parse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotate/passages.h"

namespace tavok {
namespace {

// Each paragraph as "text | section", with "-" for no section.
std::vector<std::string> flat(const ParagraphList& paragraphs) {
  std::vector<std::string> out;
  for (const Paragraph& p : paragraphs)
    out.push_back(std::string(p.text) + " | " + (p.section ? *p.section : std::string("-")));
  return out;
}

std::string document(const std::string& body) {
  return "<w:document xmlns:w=\"w\"><w:body>" + body + "</w:body></w:document>";
}

struct Case {
  const char* body;
  std::vector<std::string> paragraphs;
};

// <w:t/> turns capture on just as <w:t> does; with no end tag of its own,
// capture stays on until the next </w:t>, so text outside w:t is taken.
// An empty-element <w:t/> has no end tag to turn capture off again, so it
// leaves capture as it is (as an empty a:t does in slides); otherwise the
// text between later tags, such as field codes, would join the paragraph.
TEST(AnnotateDocxEvents, EmptyTextTagLeavesCaptureAsItIs) {
  const Case cases[] = {
      {"<w:p><w:r><w:t/><w:instrText>PAGE</w:instrText></w:r></w:p>", {}},
      {"<w:p><w:r><w:t>a</w:t><w:t/>b<w:t>c</w:t>d</w:r></w:p>", {"ac | -"}},
      {"<w:p><w:r><w:t/></w:r></w:p><w:p><w:r><w:t>x</w:t></w:r></w:p>", {"x | -"}},
      {"<w:p><w:r><w:t/></w:r></w:p><w:p>next<w:r><w:t>x</w:t></w:r></w:p>", {"x | -"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flat(read_document_paragraphs(document(c.body))), c.paragraphs) << c.body;
  }
}

// A second w:val on one w:pStyle is a malformed attribute: it is passed
// over and the first one names the style.
TEST(AnnotateDocxEvents, RepeatedStyleValueIsSkipped) {
  const Case cases[] = {
      {"<w:p><w:pPr><w:pStyle w:val=\"Heading1\" w:val=\"Normal\"/></w:pPr><w:r><w:t>H</w:t>"
       "</w:r></w:p><w:p><w:r><w:t>body</w:t></w:r></w:p>",
       {"H | H", "body | H"}},
      {"<w:p><w:pPr><w:pStyle w:val=\"Normal\" w:val=\"Title\"/></w:pPr><w:r><w:t>N</w:t>"
       "</w:r></w:p>",
       {"N | -"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flat(read_document_paragraphs(document(c.body))), c.paragraphs) << c.body;
  }
}

// An attribute that cannot be parsed is passed over; the tag itself and the
// rest of the document still count.
TEST(AnnotateDocxEvents, UnparsableStyleAttributesAreSkipped) {
  const Case cases[] = {
      {"<w:p><w:pPr><w:pStyle bad w:val=\"Heading1\"/></w:pPr><w:r><w:t>H</w:t></w:r></w:p>"
       "<w:p><w:r><w:t>body</w:t></w:r></w:p>",
       {"H | H", "body | H"}},
      {"<w:p><w:pPr><w:pStyle w:val=Heading1 w:x=\"1\"/></w:pPr><w:r><w:t>H</w:t></w:r></w:p>"
       "<w:p><w:r><w:t>body</w:t></w:r></w:p>",
       {"H | -", "body | -"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flat(read_document_paragraphs(document(c.body))), c.paragraphs) << c.body;
  }
}

}  // namespace
}  // namespace tavok
