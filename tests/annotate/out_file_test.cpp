// The review-notes file replaces what "out" names only when it is complete,
// never the commented file itself, and keeps the old file's permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/process_support.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

ToolRun annotate_in(const TempDir& dir, const std::string& path, const std::string& out,
                    const std::string& notes = "[{}]") {
  ToolOptions o;
  std::string request = "{\"out\":\"" + out + "\",\"notes\":" + notes + "}";
  o.stdin_text = request;
  o.cwd = dir.path();
  return run_tool({"annotate", path}, o);
}

std::size_t private_dirs(const std::string& dir) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    n += e.path().filename().string().starts_with(".tavok-");
  }
  return n;
}

TEST(AnnotateOut, TheCommentedFileIsNeverTheOutput) {
  TempDir dir;
  const std::string book = read_file(fixture("sheet_write/round_trip.xlsx"));
  write_file(dir.file("book.xlsx"), book);
  std::filesystem::create_directory(dir.file("sub"));
  EXPECT_EQ(symlink("book.xlsx", dir.file("link.md").c_str()), 0);
  EXPECT_EQ(link(dir.file("book.xlsx").c_str(), dir.file("hard.md").c_str()), 0);
  for (const std::string& out :
       std::vector<std::string>{"book.xlsx", "./book.xlsx", "sub/../book.xlsx",
                                dir.file("book.xlsx"), "link.md", "hard.md"}) {
    ToolRun r = annotate_in(dir, "book.xlsx", out);
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot write " + out + ": it is the file being commented\n");
    EXPECT_EQ(read_file(dir.file("book.xlsx")), book);
  }
  // Also when the commented file is named through the link.
  ToolRun r = annotate_in(dir, "link.md", "./book.xlsx");
  EXPECT_EQ(r.err, "Cannot write ./book.xlsx: it is the file being commented\n");
  EXPECT_EQ(read_file(dir.file("book.xlsx")), book);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.md")));
  EXPECT_EQ(private_dirs(dir.path()), 0u);
}

TEST(AnnotateOut, FullDiskKeepsThePreviousNotes) {
  TempDir dir;
  const std::string mnt = dir.file("small");
  std::filesystem::create_directory(mnt);
  SmallTmpfs fs(mnt, 16384);
  if (!fs.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string previous = "# Review notes: earlier\n" + std::string(6000, 'p') + "\n";
  write_file(mnt + "/n.md", previous);
  std::string notes = "[";
  for (int i = 0; i < 10; ++i)
    notes += (i ? "," : "") + ("{\"comment\":\"" + std::string(1000, 'c') + "\"}");
  notes += "]";
  ToolRun r = annotate_in(dir, "x.txt", mnt + "/n.md", notes);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot write " + mnt + "/n.md: No space left on device (os error 28)\n");
  EXPECT_EQ(read_file(mnt + "/n.md"), previous);
  EXPECT_EQ(private_dirs(mnt), 0u);
}

TEST(AnnotateOut, ReplacedNotesKeepPermissionsAndLinks) {
  TempDir dir;
  write_file(dir.file("n.md"), "old notes");
  chmod(dir.file("n.md").c_str(), 0600);
  EXPECT_EQ(symlink("n.md", dir.file("notes-link.md").c_str()), 0);
  ToolRun r = annotate_in(dir, "x.txt", "notes-link.md");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("notes-link.md")));
  EXPECT_TRUE(read_file(dir.file("n.md")).starts_with("# Review notes: x.txt\n"));
  struct stat st {};
  ASSERT_EQ(stat(dir.file("n.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(private_dirs(dir.path()), 0u);
}

TEST(AnnotateOut, AFifoWithoutReaderFailsAtOnce) {
  // Written in place (a rename would put a plain file where the FIFO was),
  // but never waiting for a reader that does not come.
  TempDir dir;
  const std::string fifo = dir.file("pipe.md");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  write_file(dir.file("request"), "{\"out\":\"" + fifo + "\",\"notes\":[{}]}");
  pid_t pid = start_tool({"annotate", dir.file("x.txt")}, dir.file("request"), dir.file("out"),
                         dir.file("err"));
  int status = 0;
  ASSERT_TRUE(wait_with_deadline(pid, 5, status)) << "the write hung";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(dir.file("err")),
            "Cannot write " + fifo + ": No such device or address (os error 6)\n");
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace tavok::test
