// Hostile inputs to annotate, about 1 MiB each: a request of very many
// notes, and commented files whose passages are many, long or inflated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "limits/bounded_run.h"
#include "limits/package_builder.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
const std::string kA = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

std::string docx(ZipMember document) {
  return zip_archive({std::move(document)});
}
std::string document_xml(const std::string& body) {
  return "<?xml version=\"1.0\"?><w:document " + kW + "><w:body>" + body + "</w:body></w:document>";
}

// Runs annotate on `file` (written as `name`) with `notes` (a JSON array).
BoundedRun annotate(const std::string& name, const std::string& file, const std::string& notes,
                    const Bounds& bounds, const std::string& what) {
  TempDir dir;
  if (!file.empty()) write_file(dir.file(name), file);
  std::string request = "{\"out\":\"" + dir.file("notes.md") + "\",\"notes\":" + notes + "}";
  BoundedRun run = run_bounded({"annotate", dir.file(name)}, request, bounds);
  expect_bounded(run, bounds, what);
  return run;
}

const std::string kOneNote = "[{\"quote\":\"the needle we look for in the haystack\"}]";

TEST(AnnotateLimits, ManyNotes) {
  BoundedRun run = annotate("x.txt", "", "[" + repeat("{},", kMiB) + "{}]", {},
                            "annotate: 1 MiB of empty notes");
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(AnnotateLimits, ManyNotesAgainstManyParagraphs) {
  // About 6000 distinct quotes and 6000 paragraphs: matching every pair
  // would be 36 million comparisons of long texts.
  std::string body;
  for (int i = 0; body.size() < kMiB / 2; ++i) {
    body += "<w:p><w:r><w:t>paragraph number " + std::to_string(i) +
            " of a long and rather repetitive document</w:t></w:r></w:p>";
  }
  std::string notes = "[";
  for (int i = 0; notes.size() < kMiB / 2; ++i) {
    notes += "{\"quote\":\"number " + std::to_string(i * 7) +
             " of a long and rather repetitive document, which is not there\"},";
  }
  notes.back() = ']';
  BoundedRun run = annotate("x.docx", docx(deflated("word/document.xml", document_xml(body))),
                            notes, {}, "annotate: 6000 quotes against 6000 paragraphs");
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(AnnotateLimits, CommentedFiles) {
  struct Case {
    const char* what;
    const char* name;
    std::string file;
    std::string quote;
    std::string location;  // the label the note gets
  };
  std::vector<Case> cases;
  cases.push_back({"annotate: docx paragraph of 1 MiB", "x.docx",
                   docx(deflated("word/document.xml",
                                 document_xml("<w:p><w:r><w:t>" + repeat("haystack ", kMiB) +
                                              "</w:t></w:r></w:p>"))),
                   "haystack haystack", "Paragraph 1 (page 1)"});
  cases.push_back({"annotate: docx of 1 MiB of tabs", "x.docx",
                   docx(deflated("word/document.xml",
                                 document_xml("<w:p>" + repeat("<w:tab/>", kMiB) + "</w:p>"))),
                   "haystack", "Page 1"});
  cases.push_back(
      {"annotate: docx nested 100000 elements deep", "x.docx",
       docx(deflated("word/document.xml", document_xml(repeat("<w:p>", kMiB / 2) + "x"))), "x",
       "Page 1"});
  {
    std::vector<ZipMember> slides;
    for (int k = 1; k <= 2100; ++k) {
      slides.push_back(deflated(
          "ppt/slides/slide" + std::to_string(k) + ".xml",
          "<p:sld " + kA + "><a:p><a:t>slide " + std::to_string(k) + "</a:t></a:p></p:sld>"));
    }
    // Slides are read up to number 2001.
    cases.push_back({"annotate: pptx of 2100 slides", "x.pptx", zip_archive(slides), "slide 2001",
                     "Slide 2001 \\\"slide 2001\\\""});
  }
  {
    std::string rows;
    for (int r = 1; rows.size() < kMiB; ++r) {
      std::string n = std::to_string(r);
      rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>t" + n +
              "</t></is></c><c r=\"B" + n + "\"><v>" + n + "</v></c></row>";
    }
    cases.push_back({"annotate: xlsx of 1 MiB of cells", "x.xlsx",
                     xlsx_package({"worksheets/sheet1.xml"},
                                  {deflated("xl/worksheets/sheet1.xml",
                                            worksheet_head() + rows + worksheet_tail())}),
                     "t5000", "Cell S1!A5000"});
  }
  for (const Case& c : cases) {
    BoundedRun run = annotate(c.name, c.file, "[{\"quote\":\"" + c.quote + "\"}]", {}, c.what);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_NE(run.out.find("\"location\":\"" + c.location + "\""), std::string::npos)
        << c.what << ": " << run.out;
  }
}

// A gibibyte of paragraphs (26 million) is within the job's inflation
// budget; only the first two million paragraphs are held, so a quote from
// the last paragraph gets a page label.
TEST(AnnotateLimits, DocumentInflatingToAGibibyte) {
  BoundedRun run = annotate(
      "x.docx",
      docx(repeated("word/document.xml", "<?xml version=\"1.0\"?><w:document " + kW + "><w:body>",
                    repeat("<w:p><w:r><w:t>haystack</w:t></w:r></w:p>", kMiB), 1024,
                    "<w:p><w:r><w:t>the needle we look for in the haystack</w:t></w:r></w:p>"
                    "</w:body></w:document>")),
      kOneNote, {8.0, 640}, "annotate: document.xml inflating to 1 GiB");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"location\":\"Page 1\""), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tavok::test
