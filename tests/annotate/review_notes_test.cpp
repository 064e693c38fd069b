#include "annotate/review_notes.h"

#include <gtest/gtest.h>

#include "annotate/kept_text.h"

namespace tavok {
namespace {

const std::string kHeaderTail =
    "\n\nComments made on this file in the preview. Use them to revise it: each one says where it "
    "applies, the text it is about, and what to change.\n";

std::string header(const std::string& name, const std::string& path) {
  return "# Review notes: " + name + "\n\nFile: `" + path + "`" + kHeaderTail;
}

Note note(std::string quote, std::string comment) {
  Note n;
  n.quote = kept(std::move(quote));
  n.comment = kept(std::move(comment));
  return n;
}

TEST(ReviewNotes, SectionsAndSummary) {
  Input input;
  input.out = "out/notes.md";
  input.notes = {note("", ""), note("first\n\n  third  ", "\n\n  Fix this.\nAnd that.  \n\n"),
                 note(" \n  \n ", "Say \"more\"\t")};
  ReviewNotes r = build_review_notes("docs/plan.docx", input, {"Page 1", "Slide 2", "Cell S!A1"});
  EXPECT_EQ(r.document, header("plan.docx", "docs/plan.docx") +
                            "\n## 1. Page 1\n\n(No comment: revisit this part.)\n"
                            "\n## 2. Slide 2\n\n> first\n> \n> third\n\nFix this.\nAnd that.\n"
                            "\n## 3. Cell S!A1\n\nSay \"more\"\n");
  EXPECT_EQ(r.summary,
            "{\"notes\":[{\"comment\":\"\",\"location\":\"Page 1\",\"quote\":\"\"},"
            "{\"comment\":\"Fix this.\\nAnd that.\",\"location\":\"Slide 2\",\"quote\":"
            "\"first\\n\\n  third\"},"
            "{\"comment\":\"Say \\\"more\\\"\",\"location\":\"Cell S!A1\",\"quote\":\"\"}],"
            "\"path\":\"out/notes.md\"}");
}

TEST(ReviewNotes, QuoteLinesAreTrimmedEachAndNothingIsEscaped) {
  Input input;
  input.out = "n.md";
  input.notes = {note("  *bold* `code`\r\n\t# heading  ", "<b>keep</b>")};
  ReviewNotes r = build_review_notes("a`b.txt", input, {"Page 1"});
  EXPECT_EQ(r.document, header("a`b.txt", "a`b.txt") +
                            "\n## 1. Page 1\n\n> *bold* `code`\n> # heading\n\n<b>keep</b>\n");
}

struct NameCase {
  const char* path;
  const char* name;
};

class CommentedFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CommentedFileName, InTitle) {
  Input input;
  input.out = "n.md";
  input.notes = {note("", "c")};
  ReviewNotes r = build_review_notes(GetParam().path, input, {"Page 1"});
  EXPECT_EQ(r.document.substr(0, r.document.find('\n')),
            std::string("# Review notes: ") + GetParam().name);
  EXPECT_NE(r.document.find(std::string("File: `") + GetParam().path + "`\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(ReviewNotes, CommentedFileName,
                         ::testing::Values(NameCase{"/data/report.docx", "report.docx"},
                                           NameCase{"dir/report.docx/", "report.docx"},
                                           NameCase{"dir/./report.docx/.", "report.docx"},
                                           NameCase{"dir/..", "the file"}, NameCase{"", "the file"},
                                           NameCase{"/", "the file"}, NameCase{".", "the file"},
                                           NameCase{"bad\xFF.docx", "the file"}));

}  // namespace
}  // namespace tavok
