#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "support/run_tool.h"

namespace tavok::test {
namespace {

const std::string kUsageLine =
    "usage: tavok-kit sheet-read|sheet-write|annotate <path> | md | md-blocks\n";

struct UsageCase {
  std::vector<std::string> args;
};

class UsageFailure : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageFailure, PrintsUsageAndExitsWithOne) {
  ToolRun r = run_tool(GetParam().args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kUsageLine);
}

INSTANTIATE_TEST_SUITE_P(FrontEnd, UsageFailure,
                         ::testing::Values(UsageCase{{}}, UsageCase{{"MD"}},
                                           UsageCase{{"md-block"}}, UsageCase{{"--Version"}},
                                           UsageCase{{"version"}}, UsageCase{{"--help"}},
                                           UsageCase{{""}}));

TEST(FrontEnd, VersionIsFiveBytes) {
  for (auto args : {std::vector<std::string>{"--version"},
                    std::vector<std::string>{"--version", "extra", "args"}}) {
    ToolRun r = run_tool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0.1.0");
    EXPECT_EQ(r.err, "");
  }
}

TEST(FrontEnd, PathlessJobsAskWhichFile) {
  for (std::string job : {"sheet-read", "sheet-write", "annotate"}) {
    // Standard input is left unread: a writer of a large input must not
    // matter, and the answer is the same.
    ToolRun r = run_tool({job}, std::string(1 << 20, 'x'));
    EXPECT_EQ(r.status, 1) << job;
    EXPECT_EQ(r.out, "") << job;
    EXPECT_EQ(r.err, "Which file?\n") << job;
  }
}

TEST(FrontEnd, InvalidUtf8OnStdinIsRefused) {
  for (std::string job : {"md", "md-blocks"}) {
    ToolRun r = run_tool({job}, std::string("ok \xFF"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "stream did not contain valid UTF-8\n");
  }
}

TEST(FrontEnd, ByteOrderMarkReachesTheJob) {
  // The mark is not stripped: the request reader sees it as its first byte.
  ToolRun r = run_tool({"annotate", "x.txt"}, std::string("\xEF\xBB\xBF{\"out\":\"n.md\"}"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Notes are not valid JSON: expected value at line 1 column 1\n");
}

TEST(FrontEnd, OutputIsWrittenByteForByte) {
  // No line feed is added, and one that the job's output ends with is kept.
  EXPECT_EQ(run_tool({"md"}, std::string("a")).out, "<p>a</p>\n");
  ToolRun blocks = run_tool({"md-blocks", "ignored", "args"}, std::string("a"));
  EXPECT_EQ(blocks.status, 0);
  EXPECT_EQ(blocks.out, "[{\"html\":\"<p>a</p>\\n\",\"kind\":\"text\",\"open\":true}]");
}

TEST(FrontEnd, EmptyPathGoesToTheJob) {
  ToolRun r = run_tool({"sheet-read", ""});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Couldn't read the workbook: Cannot detect file format\n");
}

TEST(FrontEnd, LargeOutputToAReaderThatLeavesEarly) {
  // Several megabytes of HTML into a pipe whose reader stops after one byte.
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "paragraph text\n\n";
  std::string path = "/tmp/tavok-bigmd-" + std::to_string(getpid()) + ".md";
  write_file(path, input);
  std::string cmd = "bash -c '\"" + tool_path() + "\" md < " + path +
                    " | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}'";
  std::string out = run_shell(cmd).out;
  std::remove(path.c_str());
  EXPECT_EQ(out, "0\n");
}

TEST(FrontEnd, ClosedStdinReadsAsEmpty) {
  ToolOptions o;
  o.close_stdin = true;
  ToolRun r = run_tool({"md"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(FrontEnd, ClosedStdoutAndStderrStillGiveTheStatus) {
  ToolOptions o;
  o.close_stdout = true;
  EXPECT_EQ(run_tool({"--version"}, o).status, 0);
  ToolOptions e;
  e.close_stderr = true;
  EXPECT_EQ(run_tool({"nonsense"}, e).status, 1);
}

TEST(FrontEnd, DirectoryAsStdinIsAnOsError) {
  // Run through a shell so that standard input is a directory.
  std::string cmd = "'" + tool_path() + "' md < / 2>&1; echo \" status=$?\"";
  std::string out = run_shell(cmd).out;
  EXPECT_EQ(out, "Is a directory (os error 21)\n status=1\n");
}

TEST(FrontEnd, NonUtf8ArgumentIsAnOrderlyFailure) {
  ToolRun r = run_tool({"sheet-read", "bad\xFFname.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Argument 2 is not valid UTF-8.\n");
}

TEST(FrontEnd, ReaderClosingThePipeEarlyStillExitsZero) {
  // The reader of standard output has gone before the tool writes: the write
  // fails with EPIPE, and the status stays 0 instead of a death by SIGPIPE.
  std::string cmd = "bash -c '{ sleep 0.3; \"" + tool_path() +
                    "\" --version; echo \"status=$?\" >&2; } | true' 2>&1";
  std::string out = run_shell(cmd).out;
  EXPECT_EQ(out, "status=0\n");
}

}  // namespace
}  // namespace tavok::test
