// The annotate job end to end: the request, the document bytes, the summary
// and every failure message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

const std::string kExplanation =
    "Comments made on this file in the preview. Use them to revise it: each one says where it "
    "applies, the text it is about, and what to change.\n";

std::string header(const std::string& name, const std::string& path) {
  return "# Review notes: " + name + "\n\nFile: `" + path + "`\n\n" + kExplanation;
}

ToolRun annotate_in(const TempDir& dir, const std::string& path, const std::string& request) {
  ToolOptions o;
  o.stdin_text = request;
  o.cwd = dir.path();
  return run_tool({"annotate", path}, o);
}

bool exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

struct RequestFailure {
  const char* request;
  const char* message;  // the whole message, or its beginning when `prefix`
  bool prefix = false;
};

class BadRequest : public ::testing::TestWithParam<RequestFailure> {};

TEST_P(BadRequest, FailsBeforeAnythingIsWritten) {
  TempDir dir;
  ToolRun r = annotate_in(dir, "plan.docx", GetParam().request);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  if (GetParam().prefix) {
    EXPECT_EQ(r.err.substr(0, std::string(GetParam().message).size()), GetParam().message) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
  } else {
    EXPECT_EQ(r.err, std::string(GetParam().message) + "\n");
  }
  EXPECT_FALSE(exists(dir.file("n.md")));
}

INSTANTIATE_TEST_SUITE_P(
    Annotate, BadRequest,
    ::testing::Values(
        RequestFailure{"",
                       "Notes are not valid JSON: EOF while parsing a value at line 1 column 0"},
        RequestFailure{" \n\t",
                       "Notes are not valid JSON: EOF while parsing a value at line 2 column 1"},
        RequestFailure{"{}", "Notes are not valid JSON: missing field `out` at line 1 column 2"},
        RequestFailure{"[]",
                       "Notes are not valid JSON: invalid length 0, expected struct Input with 2 "
                       "elements at line 1 column 2"},
        RequestFailure{"{\"out\":\"n.md\",\"out\":\"m.md\"}",
                       "Notes are not valid JSON: duplicate field `out`", true},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":[{\"quote\":\"q\"}]} {}",
                       "Notes are not valid JSON: trailing characters", true},
        RequestFailure{"\"n.md\"", "Notes are not valid JSON: invalid type: string", true},
        RequestFailure{"{\"out\":null}", "Notes are not valid JSON: invalid type: null", true},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":{}}",
                       "Notes are not valid JSON: invalid type: map, expected a sequence", true},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":[7]}",
                       "Notes are not valid JSON: invalid type: integer `7`, expected struct Note",
                       true},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":[{\"page\":null}]}",
                       "Notes are not valid JSON: invalid type: null", true},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":[{\"page\":-1}]}",
                       "Notes are not valid JSON: invalid value: ", true},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":[{\"page\":1.5}]}",
                       "Notes are not valid JSON: invalid type: ", true},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":[{\"page\":1e2}]}",
                       "Notes are not valid JSON: invalid type: ", true},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":[{\"page\":18446744073709551616}]}",
                       "Notes are not valid JSON: invalid type: ", true},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":[{\"page\":\"2\"}]}",
                       "Notes are not valid JSON: invalid type: string", true},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":[{\"quote\":null}]}",
                       "Notes are not valid JSON: invalid type: null, expected a string", true},
        RequestFailure{"{\"out\":\"n.md\"}", "There are no comments to draft."},
        RequestFailure{"{\"out\":\"n.md\",\"notes\":[]}", "There are no comments to draft."},
        RequestFailure{"[\"n.md\"]", "There are no comments to draft."},
        RequestFailure{"{\"notes\":[],\"out\":\"\",\"x\":[[[{}]]]}",
                       "There are no comments to draft."}));

TEST(Annotate, OneNoteInAFileOfAnotherKind) {
  TempDir dir;
  ToolRun r = annotate_in(dir, "paper.pdf", "{\"out\":\"n.md\",\"notes\":[{\"quote\":\"zzz\"}]}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\"notes\":[{\"comment\":\"\",\"location\":\"Page 1\",\"quote\":\"zzz\"}],"
            "\"path\":\"n.md\"}");
  EXPECT_EQ(read_file(dir.file("n.md")), header("paper.pdf", "paper.pdf") +
                                             "\n## 1. Page 1\n\n> zzz\n\n"
                                             "(No comment: revisit this part.)\n");
}

TEST(Annotate, RequestForms) {
  TempDir dir;
  // Array forms, an empty note, extra keys, a note given twice.
  ToolRun r = annotate_in(
      dir, "x",
      "[\"n.md\",[[3,\"  q\\n\\n r \",\" c \"],{},{\"zz\":{\"deep\":[1,2]},\"comment\":\"c2\"},"
      "[3,\"  q\\n\\n r \",\" c \"]]]");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"notes\":[{\"comment\":\"c\",\"location\":\"Page 3\",\"quote\":\"q\\n\\n r\"},"
            "{\"comment\":\"\",\"location\":\"Page 1\",\"quote\":\"\"},"
            "{\"comment\":\"c2\",\"location\":\"Page 1\",\"quote\":\"\"},"
            "{\"comment\":\"c\",\"location\":\"Page 3\",\"quote\":\"q\\n\\n r\"}],"
            "\"path\":\"n.md\"}");
  EXPECT_EQ(read_file(dir.file("n.md")),
            header("x", "x") + "\n## 1. Page 3\n\n> q\n> \n> r\n\nc\n" +
                "\n## 2. Page 1\n\n(No comment: revisit this part.)\n" + "\n## 3. Page 1\n\nc2\n" +
                "\n## 4. Page 3\n\n> q\n> \n> r\n\nc\n");
}

TEST(Annotate, WordDocumentLabels) {
  TempDir dir;
  std::string path = fixture("annotate/report.docx");
  ToolRun r = annotate_in(dir, path,
                          "{\"out\":\"n.md\",\"notes\":["
                          "{\"page\":2,\"quote\":\"plain &  SIMPLE\"},"
                          "{\"quote\":\"budget\"},"
                          "{\"quote\":\"Draft for\\nreview\",\"comment\":\"Sharper.\"},"
                          "{\"page\":4,\"quote\":\"not in the document\"},"
                          "{\"quote\":\"Budget\",\"location\":\" Intro \"}]}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"notes\":["
            "{\"comment\":\"\",\"location\":\"Section \\\"Appendix\\\", paragraph 8 (page 2)\","
            "\"quote\":\"plain &  SIMPLE\"},"
            "{\"comment\":\"\",\"location\":\"Paragraph 2 (page 1)\",\"quote\":\"budget\"},"
            "{\"comment\":\"Sharper.\",\"location\":\"Paragraph 1 (page 1)\","
            "\"quote\":\"Draft for\\nreview\"},"
            "{\"comment\":\"\",\"location\":\"Page 4\",\"quote\":\"not in the document\"},"
            "{\"comment\":\"\",\"location\":\"Intro\",\"quote\":\"Budget\"}],"
            "\"path\":\"n.md\"}");
  EXPECT_EQ(read_file(dir.file("n.md")).substr(0, header("report.docx", path).size()),
            header("report.docx", path));
}

TEST(Annotate, UpperCaseExtensionIsTheSameKind) {
  TempDir dir;
  write_file(dir.file("REPORT.DOCX"), read_file(fixture("annotate/report.docx")));
  ToolRun r = annotate_in(dir, "REPORT.DOCX",
                          "{\"out\":\"n.md\",\"notes\":[{\"quote\":\"total cost rises\"}]}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"notes\":[{\"comment\":\"\",\"location\":\"Section \\\"Budget\\\", paragraph 3 "
            "(page 1)\",\"quote\":\"total cost rises\"}],\"path\":\"n.md\"}");
}

TEST(Annotate, PresentationLabels) {
  TempDir dir;
  ToolRun r =
      annotate_in(dir, fixture("annotate/deck.pptx"),
                  "{\"out\":\"n.md\",\"notes\":["
                  "{\"quote\":\"CURRENCY\"},{\"page\":4,\"quote\":\"Hidden after the gap\"},"
                  "{\"page\":1,\"quote\":\"none\"}]}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"notes\":[{\"comment\":\"\",\"location\":\"Slide 2 \\\"Risks\\\"\",\"quote\":"
            "\"CURRENCY\"},{\"comment\":\"\",\"location\":\"Slide 4\",\"quote\":\"Hidden after "
            "the gap\"},{\"comment\":\"\",\"location\":\"Slide 1 \\\"Quarterly results\\\"\","
            "\"quote\":\"none\"}],\"path\":\"n.md\"}");
}

TEST(Annotate, SpreadsheetLabels) {
  TempDir dir;
  ToolRun r = annotate_in(dir, fixture("annotate/cells.xlsx"),
                          "{\"out\":\"n.md\",\"notes\":["
                          "{\"quote\":\"#div/0!\"},{\"quote\":\"45000.5\"},"
                          "{\"quote\":\"North 3 0.1\"},{\"quote\":\"lights\"},"
                          "{\"page\":6,\"quote\":\"ok\"}]}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"notes\":[{\"comment\":\"\",\"location\":\"Cell Sales!F7\",\"quote\":\"#div/0!\"},"
            "{\"comment\":\"\",\"location\":\"Cell Sales!G7\",\"quote\":\"45000.5\"},"
            "{\"comment\":\"\",\"location\":\"Cell Sales!C6\",\"quote\":\"North 3 0.1\"},"
            "{\"comment\":\"\",\"location\":\"Cell Q 2!A1\",\"quote\":\"lights\"},"
            "{\"comment\":\"\",\"location\":\"Cell Q 2!B1\",\"quote\":\"ok\"}],"
            "\"path\":\"n.md\"}");
}

// A binary workbook written by another tool: every error code, a number
// written out in full digits, a hidden sheet.
TEST(Annotate, BinaryWorkbookLabels) {
  TempDir dir;
  ToolRun r = annotate_in(dir, fixture("xlsb/values.xlsb"),
                          "{\"out\":\"n.md\",\"notes\":["
                          "{\"quote\":\"#DATA!\"},{\"quote\":\"#null!\"},"
                          "{\"quote\":\"-123456789\"},{\"quote\":\"1" +
                              std::string(30, '0') + "\"},{\"quote\":\"hidden\"}]}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"notes\":[{\"comment\":\"\",\"location\":\"Cell Values!H4\",\"quote\":\"#DATA!\"},"
            "{\"comment\":\"\",\"location\":\"Cell Values!D4\",\"quote\":\"#null!\"},"
            "{\"comment\":\"\",\"location\":\"Cell Values!C2\",\"quote\":\"-123456789\"},"
            "{\"comment\":\"\",\"location\":\"Cell Values!D2\",\"quote\":\"1" +
                std::string(30, '0') +
                "\"},{\"comment\":\"\",\"location\":\"Cell Hidden!A1\",\"quote\":\"hidden\"}],"
                "\"path\":\"n.md\"}");
}

TEST(Annotate, DamagedFilesFallBackToPages) {
  TempDir dir;
  for (const char* name : {"annotate/not-a-zip.docx", "annotate/latin1.docx", "annotate/none.xlsx",
                           "annotate/report.docx/.."}) {
    ToolRun r = annotate_in(dir, fixture(name),
                            "{\"out\":\"n.md\",\"notes\":[{\"page\":2,\"quote\":\"Draft\"}]}");
    ASSERT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(r.out,
              "{\"notes\":[{\"comment\":\"\",\"location\":\"Page 2\",\"quote\":\"Draft\"}],"
              "\"path\":\"n.md\"}")
        << name;
  }
  EXPECT_EQ(read_file(dir.file("n.md")).substr(0, 30), "# Review notes: the file\n\nFile");
}

TEST(Annotate, CreatesMissingDirectories) {
  TempDir dir;
  ToolRun r = annotate_in(dir, "x", "{\"out\":\"a/b/c/n.md\",\"notes\":[{}]}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(dir.file("a/b/c/n.md")));
  // Again: the directories exist, and the file is replaced whole.
  write_file(dir.file("a/b/c/n.md"), std::string(5000, 'x'));
  r = annotate_in(dir, "x", "{\"out\":\"a/b/c/n.md\",\"notes\":[{}]}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("a/b/c/n.md")),
            header("x", "x") + "\n## 1. Page 1\n\n(No comment: revisit this part.)\n");
  // An absolute path.
  r = annotate_in(dir, "x", "{\"out\":\"" + dir.file("abs/n.md") + "\",\"notes\":[{}]}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(dir.file("abs/n.md")));
}

TEST(Annotate, OutputFailures) {
  TempDir dir;
  write_file(dir.file("file"), "x");
  mkdir(dir.file("adir").c_str(), 0777);
  mkdir(dir.file("line\nbreak\a").c_str(), 0777);
  struct Case {
    std::string out_json;  // the JSON string text of "out"
    std::string message;
  };
  const Case cases[] = {
      {"file/n.md", "Cannot make file: File exists (os error 17)"},
      {"file/sub/n.md", "Cannot make file/sub: Not a directory (os error 20)"},
      {"file/./n.md", "Cannot make file: File exists (os error 17)"},
      {"", "Cannot write : No such file or directory (os error 2)"},
      {"adir", "Cannot write adir: Is a directory (os error 21)"},
      {"adir/", "Cannot write adir/: Is a directory (os error 21)"},
      // Shown escaped, so that the message stays one line.
      {"n\\u0000.md", "Cannot write n\\u0000.md: file name contained an unexpected NUL byte"},
      {"d\\u0000/n.md", "Cannot make d\\u0000: file name contained an unexpected NUL byte"},
      {"line\\nbreak\\u0007", "Cannot write line\\nbreak\\u0007: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    ToolRun r = annotate_in(dir, "x", "{\"out\":\"" + c.out_json + "\",\"notes\":[{}]}");
    EXPECT_EQ(r.status, 1) << c.out_json;
    EXPECT_EQ(r.out, "") << c.out_json;
    EXPECT_EQ(r.err, c.message + "\n") << c.out_json;
  }
}

TEST(Annotate, FullDiskIsAWriteFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP();
  TempDir dir;
  ToolRun r = annotate_in(dir, "x", "{\"out\":\"/dev/full\",\"notes\":[{}]}");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot write /dev/full: No space left on device (os error 28)\n");
}

TEST(Annotate, NoPathLeavesStdinUnread) {
  ToolRun r = run_tool({"annotate"}, "{\"out\":\"n.md\",\"notes\":[{}]}");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Which file?\n");
}

TEST(Annotate, InvalidUtf8Request) {
  ToolRun r = run_tool({"annotate", "x"}, std::string("{\"out\":\"\xFF\"}"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "stream did not contain valid UTF-8\n");
}

}  // namespace
}  // namespace tavok::test
