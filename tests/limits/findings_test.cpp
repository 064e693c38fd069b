// Regression tests for what the fuzz targets found, each with the minimal
// input (or the smallest file that shows the fault).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/utf8.h"
#include "formats/zip_archive.h"
#include "limits/bounded_run.h"
#include "limits/package_builder.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

// fuzz_xlsx: a package relationship whose target holds a line feed and bytes
// that are not UTF-8 was quoted raw in the message, which then ran over two
// lines and was not UTF-8.
TEST(FuzzFindings, WorkbookMessageQuotingAPartNameStaysOneLine) {
  TempDir dir;
  std::string rels =
      "<Relationships><Relationship Type=\"officeDocument\"Target=\"l\n\xff\xff\"/>"
      "</Relationships>";
  write_file(dir.file("x.xlsx"), zip_archive({deflated("_rels/.rels", rels)}));
  ToolRun run = run_tool({"sheet-read", dir.file("x.xlsx")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("Couldn't read the workbook: Xlsx error: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_TRUE(utf8_valid(run.err)) << run.err;
}

// fuzz_markdown: a delimiter row under a paragraph whose first line is a
// complete link reference definition made the block parser read through a
// dropped paragraph node (out of bounds).
TEST(FuzzFindings, TableAfterAReferenceDefinitionLine) {
  struct Case {
    const char* job;
    const char* shows;
  };
  for (const Case& c : {Case{"md", "<th>*</th>"}, Case{"md-blocks", "\"kind\":\"table\""}}) {
    ToolRun run = run_tool({c.job}, std::string("[q]:\"\n*\n|-"));
    EXPECT_EQ(run.status, 0) << c.job << ": " << run.err;
    EXPECT_EQ(run.signal, 0) << c.job;
    EXPECT_NE(run.out.find(c.shows), std::string::npos) << c.job << ": " << run.out;
  }
}

// Limit tests: inputs that needed more memory than the address-space limit
// ended in an uncaught std::bad_alloc (SIGABRT). Whatever still runs out of
// memory now ends with one message. (Sanitizer builds abort in their own
// allocator instead, so the test runs in the release build only.)
TEST(FuzzFindings, RunningOutOfMemoryIsOneMessage) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator aborts on exhaustion";
  std::string nested(1 << 20, '>');
  Bounds tight{2.0, 256, 64};  // md-blocks needs some 300 MiB for this input
  BoundedRun run = run_bounded({"md-blocks"}, nested, tight);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "There is not enough memory to finish this job.\n");
}

// Limit tests: ZIP members that inflate a thousand times kept every package
// reader busy for seconds to hours, or exhausted memory. The ZIP reader now
// bounds what one job inflates in all, whatever the ratio of sizes.
std::string read_to_end(ZipMemberReader& member) {
  static char buf[1 << 16];
  for (;;) {
    auto got = member.read(buf, sizeof buf);
    if (!got.ok()) return got.error();
    if (*got == 0) return "";
  }
}

// Restores the budget of a whole run when a test has set a small one.
struct SmallBudget {
  explicit SmallBudget(std::uint64_t bytes) { set_zip_inflation_budget(bytes); }
  ~SmallBudget() { set_zip_inflation_budget(kZipInflationBudget); }
};

TEST(FuzzFindings, ZipMemberInflatingAThousandTimesIsRead) {
  SmallBudget budget(kZipInflationBudget);
  TempDir dir;
  write_file(dir.file("x.zip"),
             zip_archive({repeated("bomb.xml", "<a>", std::string(1 << 20, ' '), 32, "</a>")}));
  auto zip = ZipArchive::open(dir.file("x.zip"));
  ASSERT_TRUE(zip.ok()) << zip.error();
  ASSERT_GT((*zip)->entries()[0].uncompressed_size, 500 * (*zip)->entries()[0].compressed_size);
  auto member = (*zip)->open_member((*zip)->entries()[0]);
  ASSERT_TRUE(member.ok()) << member.error();
  EXPECT_EQ(read_to_end(**member), "");
  auto whole = (*zip)->read_member("bomb.xml", kZipMaxMemberSize);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->size(), (32u << 20) + 7);
}

TEST(FuzzFindings, ZipMembersReadOverAndOverSpendOneBudget) {
  SmallBudget budget(64u << 20);
  TempDir dir;
  // 10 MiB that compress to 10 KB: reading it seven times passes 64 MiB,
  // and opening the archive afresh does not renew the budget.
  write_file(dir.file("x.zip"),
             zip_archive({repeated("part.xml", "<a>", std::string(1 << 20, ' '), 10, "</a>")}));
  const std::string spent =
      "ZIP member part.xml: the archives read by this job inflate to more than 4294967296 "
      "bytes in all (a zip bomb?)";
  for (int i = 0; i < 6; ++i) {
    auto zip = ZipArchive::open(dir.file("x.zip"));
    ASSERT_TRUE(zip.ok());
    auto member = (*zip)->open_member((*zip)->entries()[0]);
    ASSERT_TRUE(member.ok());
    EXPECT_EQ(read_to_end(**member), "") << i;
  }
  for (int i = 0; i < 2; ++i) {
    auto zip = ZipArchive::open(dir.file("x.zip"));
    ASSERT_TRUE(zip.ok());
    auto member = (*zip)->open_member((*zip)->entries()[0]);
    ASSERT_TRUE(member.ok());
    EXPECT_EQ(read_to_end(**member), spent) << i;
    auto whole = (*zip)->read_member("part.xml", kZipMaxMemberSize);
    EXPECT_EQ(whole.ok() ? std::string() : whole.error(), spent) << i;
  }
}

// A user at the limit of processes cannot start the read-ahead thread: the
// tool crashed on the exception. The member is now read inline.
TEST(FuzzFindings, NoThreadToBeHad) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' leak checker needs a thread of its own at exit";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  write_file(dir.file("x.xlsx"), read_file(fixture("xlsx/compressible.xlsx")));
  chmod(dir.file("x.xlsx").c_str(), 0644);
  const std::string expected = run_tool({"sheet-read", dir.file("x.xlsx")}).out;
  ProcessOptions one_process;
  one_process.uid = 65534;
  one_process.process_limit = 1;
  ProcessRun run = run_process({"sheet-read", dir.file("x.xlsx")}, one_process);
  ASSERT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string& got = run.out;
  EXPECT_TRUE(got == expected) << got.size() << " bytes, not " << expected.size();
}

}  // namespace
}  // namespace tavok::test
