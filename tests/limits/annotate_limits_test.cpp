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

// Memory follows the notes and the passages, each held about once: 40 MB
// of notes (short quotes, long comments) over 40 MB of paragraphs take the
// request, the paragraph texts, the summary (which holds every comment
// again) and a small fixed part, some 130 MiB; one more copy of the notes'
// texts or of the paragraphs, or the document held whole, breaks the bound.
TEST(AnnotateLimits, ManyNotesOverManyParagraphsTakeMemoryOnce) {
  std::uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  auto word = [&](const char* letters) {
    std::string w;
    for (std::uint32_t n = 3 + next() % 6; n > 0; --n) w += letters[next() % 10];
    return w;
  };
  TempDir dir;
  // The child's peak counts what this process holds when it starts the
  // child, so the file is written and let go of before the run, and only
  // the request is held then.
  std::vector<std::string> quoted;
  {
    std::string body;
    body.reserve(45 * kMiB);
    while (body.size() < 44 * kMiB) {
      std::string text = word("abcdefghij");
      while (text.size() < 200) text += " " + word("abcdefghij");
      body += "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
      if (next() % 100 == 0) quoted.push_back(text.substr(text.size() / 3, 30));
    }
    write_file(dir.file("x.docx"), docx(deflated("word/document.xml", document_xml(body))));
  }
  const std::string comment = repeat("Say more about this. ", 2000);
  std::string request = "{\"out\":\"" + dir.file("notes.md") + "\",\"notes\":[";
  request.reserve(41 * kMiB);
  for (std::size_t n = 0; request.size() < 40 * kMiB; ++n) {
    std::string quote =
        n % 2 == 0 ? quoted[next() % quoted.size()] : word("klmnopqrst") + " " + word("klmnopqrst");
    request += "{\"quote\":\"" + quote + "\",\"comment\":\"" + comment + "\"},";
  }
  request.back() = ']';
  request += '}';
  std::vector<std::string>().swap(quoted);
  const Bounds bounds{8.0, 160, 1024};
  BoundedRun run = run_bounded({"annotate", dir.file("x.docx")}, request, bounds);
  expect_bounded(run, bounds, "annotate: 40 MB of notes over 40 MB of paragraphs");
  EXPECT_EQ(run.status, 0) << run.err;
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
