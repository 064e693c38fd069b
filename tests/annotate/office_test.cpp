#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotate/passages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

using test::fixture;

std::vector<std::string> flat(const ParagraphList& paragraphs) {
  std::vector<std::string> out;
  for (const Paragraph& p : paragraphs)
    out.push_back(std::string(p.text) + " | " + (p.section ? *p.section : std::string("-")));
  return out;
}

// Texts are packed into shared blocks: each one must survive the blocks
// that come after it, whatever its length, the empty text first included.
TEST(ParagraphList, TextsStayPutAcrossBlocks) {
  const std::vector<std::string> texts = {
      "", "a", std::string((1 << 20) - 1, 'b'), "cc", std::string(3 << 20, 'd'), "", "e"};
  ParagraphList list;
  auto section = std::make_shared<const std::string>("S");
  for (const std::string& t : texts) list.add(t, section);
  ASSERT_EQ(list.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(list[i].text, texts[i]) << i;
}

TEST(DocumentParagraphs, HandWrittenParts) {
  PassageIndex index = read_passages(fixture("annotate/report.docx"), FileKind::WordDocument);
  EXPECT_EQ(flat(index.paragraphs), (std::vector<std::string>{
                                        "Draft for review. | -",
                                        "Budget | Budget",
                                        "Total cost  rises | Budget",
                                        "Cell in a table | Budget",
                                        "Second cell | Budget",
                                        "Appendix | Appendix",
                                        "and kept | Appendix",
                                        "Plain & simple | Appendix",
                                        "Box text | Appendix",
                                        "Box text after box | Appendix",
                                        "Closing | Closing",
                                        "Last words \xE2\x80\x94 \xE2\x98\xBA | Closing",
                                        "Head style is not a heading | Closing",
                                    }));
  EXPECT_TRUE(index.slides.empty());
  EXPECT_TRUE(index.cells.empty());
}

TEST(DocumentParagraphs, TruncatedPartKeepsFinishedParagraphs) {
  PassageIndex index = read_passages(fixture("annotate/truncated.docx"), FileKind::WordDocument);
  EXPECT_EQ(flat(index.paragraphs),
            (std::vector<std::string>{"Draft for review. | -", "Budget | Budget",
                                      "Total cost  rises | Budget"}));
}

TEST(DocumentParagraphs, UnreadableFilesGiveNothing) {
  for (const char* name :
       {"annotate/latin1.docx", "annotate/prefix.docx", "annotate/not-a-zip.docx",
        "annotate/deck.pptx", "annotate/no-such-file.docx"}) {
    EXPECT_TRUE(read_passages(fixture(name), FileKind::WordDocument).paragraphs.empty()) << name;
  }
}

TEST(DocumentParagraphs, IndependentWriter) {
  PassageIndex index = read_passages(fixture("annotate/python-docx.docx"), FileKind::WordDocument);
  EXPECT_EQ(flat(index.paragraphs),
            (std::vector<std::string>{
                "Project Kestrel | Project Kestrel",
                "An introduction that belongs to the title. | Project Kestrel",
                "Timeline | Timeline",
                "Phase one ends in March. | Timeline",
                "Owner | Timeline",
                "Dana Reyes | Timeline",
                "Risks | Risks",
                "Weather delays | Risks",
            }));
}

TEST(DocumentParagraphs, EventRules) {
  struct Case {
    const char* xml;
    std::vector<std::string> paragraphs;
  };
  const Case cases[] = {
      // Text outside w:t is not passage text.
      {"<w:p><w:r><w:instrText>X</w:instrText><w:t>a</w:t>b</w:r></w:p>", {"a | -"}},
      // An empty-element w:p only empties the paragraph.
      {"<w:p><w:r><w:t>gone</w:t></w:r><w:p/><w:r><w:t>kept</w:t></w:r></w:p>", {"kept | -"}},
      // The style comes from w:val as written, references unresolved.
      {"<w:p><w:pPr><w:pStyle w:val=\"Heading&amp;x\"/></w:pPr><w:r><w:t>H</w:t></w:r></w:p>"
       "<w:p><w:r><w:t>body</w:t></w:r></w:p>",
       {"H | H", "body | H"}},
      {"<w:p><w:pPr><w:pStyle w:val=\"heading\"/></w:pPr><w:r><w:t>Seven</w:t></w:r></w:p>",
       {"Seven | Seven"}},
      {"<w:p><w:pPr><w:pStyle w:val=\"Headin\"/></w:pPr><w:r><w:t>Six</w:t></w:r></w:p>",
       {"Six | -"}},
      {"<w:p><w:pPr><w:pStyle w:val=\"TITLE\"/></w:pPr><w:r><w:t>T</w:t></w:r></w:p>", {"T | T"}},
      {"<w:p><w:pPr><w:pStyle w:val=\"Subtitle\"/></w:pPr><w:r><w:t>S</w:t></w:r></w:p>",
       {"S | -"}},
      // Another attribute of w:pStyle is not the style.
      {"<w:p><w:pPr><w:pStyle x:val=\"Title\"/></w:pPr><w:r><w:t>N</w:t></w:r></w:p>", {"N | -"}},
      // A mismatched end tag stops reading; finished paragraphs remain.
      {"<w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:r></w:p>", {"one | -"}},
      // Runs with a tab element between them.
      {"<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>", {"a b | -"}},
  };
  for (const Case& c : cases) {
    std::string xml = std::string("<w:document xmlns:w=\"w\" xmlns:x=\"x\"><w:body>") + c.xml +
                      "</w:body></w:document>";
    EXPECT_EQ(flat(read_document_paragraphs(xml)), c.paragraphs) << c.xml;
  }
}

TEST(SlideTexts, StopAtTheFirstMissingSlide) {
  PassageIndex index = read_passages(fixture("annotate/deck.pptx"), FileKind::Presentation);
  EXPECT_EQ(index.slides, (std::vector<std::string>{"Quarterly results\nRevenue up 5%\n",
                                                    "\n  \nRisks\n\nCurrency\n"}));
}

TEST(SlideTexts, DamagedSlideEndsTheList) {
  PassageIndex index = read_passages(fixture("annotate/damaged.pptx"), FileKind::Presentation);
  EXPECT_EQ(index.slides, (std::vector<std::string>{"First\n"}));
}

TEST(SlideTexts, XmlErrorKeepsTheSlideSoFar) {
  PassageIndex index = read_passages(fixture("annotate/broken.pptx"), FileKind::Presentation);
  EXPECT_EQ(index.slides,
            (std::vector<std::string>{"Intact line\nCut here and\n", "Second slide\n"}));
}

TEST(SlideTexts, IndependentWriter) {
  PassageIndex index = read_passages(fixture("annotate/pptxgenjs.pptx"), FileKind::Presentation);
  ASSERT_EQ(index.slides.size(), 3u);
  EXPECT_EQ(index.slides[0], "Launch plan\nShip the beta\nCollect feedback\n");
  EXPECT_NE(index.slides[1].find("Budget & staffing\n"), std::string::npos);
  EXPECT_NE(index.slides[1].find("Engineers"), std::string::npos);
  EXPECT_EQ(index.slides[2], "Questions?\n");
}

// UTF-16 parts (both byte orders, with and without a byte-order mark) read
// like their UTF-8 form.
TEST(OfficePassages, Utf16Parts) {
  PassageIndex doc = read_passages(fixture("annotate/utf16.docx"), FileKind::WordDocument);
  EXPECT_EQ(flat(doc.paragraphs),
            (std::vector<std::string>{"Café 日本 | Café 日本", "Wide: 😀 𐐀 Ж done | Café 日本"}));
  PassageIndex deck = read_passages(fixture("annotate/utf16.pptx"), FileKind::Presentation);
  EXPECT_EQ(deck.slides, (std::vector<std::string>{"Café 日本\nsecond line\n", "😀 𐐀 Ж\n"}));
  auto text = read_archive_text(fixture("annotate/utf16.docx"), "word/document.xml");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->rfind("<?xml version=\"1.0\" encoding=\"UTF-16\"", 0), 0u);
  EXPECT_NE(text->find("Wide: 😀"), std::string::npos);
}

TEST(SlideTexts, EventRules) {
  EXPECT_EQ(read_slide_text("<p:sld><a:p><a:r><a:t>a</a:t></a:r><a:t/>b<a:t>c&bogus;</a:t>"
                            "<a:t>d</a:t></a:p></p:sld>"),
            "ad\n");
  EXPECT_EQ(read_slide_text(""), "");
}

TEST(SlideTexts, TwoThousandAndOneSlidesAtMost) {
  test::TempDir tmp;
  std::string path = tmp.file("many.pptx");
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    for k in range(1, 2003):\n"
      "        z.writestr('ppt/slides/slide%d.xml' % k, '<p:sld><a:p><a:t>s%d</a:t></a:p></p:sld>' "
      "% k)\n";
  test::write_file(tmp.file("make.py"), script);
  ASSERT_EQ(test::run_shell("/usr/bin/python3 " + tmp.file("make.py") + " " + path).status, 0);
  PassageIndex index = read_passages(path, FileKind::Presentation);
  ASSERT_EQ(index.slides.size(), 2001u);
  EXPECT_EQ(index.slides.back(), "s2001\n");
}

TEST(ArchiveText, Members) {
  EXPECT_NE(read_archive_text(fixture("annotate/report.docx"), "word/document.xml"), std::nullopt);
  EXPECT_EQ(read_archive_text(fixture("annotate/report.docx"), "word/Document.xml"), std::nullopt);
  EXPECT_EQ(read_archive_text(fixture("annotate/latin1.docx"), "word/document.xml"), std::nullopt);
  EXPECT_EQ(read_archive_text(fixture("annotate/not-a-zip.docx"), "word/document.xml"),
            std::nullopt);
  EXPECT_EQ(read_archive_text(fixture("annotate/missing.docx"), "word/document.xml"), std::nullopt);
}

TEST(FileKindOf, ByExtension) {
  struct Case {
    const char* path;
    FileKind kind;
  };
  const Case cases[] = {
      {"a.docx", FileKind::WordDocument},
      {"A.DOCX", FileKind::WordDocument},
      {"d/x.PpTx", FileKind::Presentation},
      {"b.xlsx", FileKind::Spreadsheet},
      {"b.xlsm", FileKind::Spreadsheet},
      {"b.xlsb", FileKind::Spreadsheet},
      {"b.XLS", FileKind::Spreadsheet},
      {"b.ods", FileKind::Spreadsheet},
      {"b.xla", FileKind::Other},
      {"b.csv", FileKind::Other},
      {".docx", FileKind::Other},
      {"report.docx/..", FileKind::Other},
      {"", FileKind::Other},
      {"notes.pdf", FileKind::Other},
      {"x.docx/", FileKind::WordDocument},
      {"x.doc\xFF", FileKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(file_kind_of(c.path), c.kind) << c.path;
}

struct WorkbookCase {
  const char* name;
  const char* boolean;  // the text of E7
  const char* date;     // the text of G7
};

class WorkbookCells : public ::testing::TestWithParam<WorkbookCase> {};

TEST_P(WorkbookCells, LabelsAndTexts) {
  const WorkbookCase& c = GetParam();
  PassageIndex index = read_passages(fixture(c.name), FileKind::Spreadsheet);
  std::vector<std::string> got;
  for (const CellText& cell : index.cells) got.push_back(cell.label + "=" + cell.text);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Sales!C5=Region", "Sales!D5=Total", "Sales!AB5=Far column", "Sales!C6=North",
                     "Sales!D6=3", "Sales!E6=0.1", "Sales!F6=1000000000000000000000",
                     "Sales!C7=South", "Sales!D7=-42", std::string("Sales!E7=") + c.boolean,
                     "Sales!F7=#DIV/0!", std::string("Sales!G7=") + c.date,
                     "Q 2!A1=Northern lights over the bay", "Q 2!B1=ok"}));
}

// LibreOffice saves the boolean of the xlsx as the formula TRUE() with the
// number 1, and OpenDocument stores dates as ISO text, which is the text.
INSTANTIATE_TEST_SUITE_P(Formats, WorkbookCells,
                         ::testing::Values(WorkbookCase{"annotate/cells.xlsx", "true", "45000.5"},
                                           WorkbookCase{"annotate/cells.xls", "true", "45000.5"},
                                           WorkbookCase{"annotate/cells.ods", "1",
                                                        "2023-03-15T12:00:00"}));

}  // namespace
}  // namespace tavok
