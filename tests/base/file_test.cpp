#include "base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(CreateDirectories, MakesMissingAncestorsAndAcceptsExisting) {
  test::TempDir tmp;
  std::string deep = tmp.file("a/b/c");
  ASSERT_TRUE(create_directories(deep).ok());
  EXPECT_TRUE(is_dir(tmp.file("a/b/c")));
  EXPECT_TRUE(create_directories(deep).ok());
  EXPECT_TRUE(create_directories(tmp.file("a/b/c/")).ok());
  EXPECT_TRUE(create_directories("").ok());
}

TEST(CreateDirectories, FailsOnAFileInTheWay) {
  test::TempDir tmp;
  test::write_file(tmp.file("f"), "x");
  auto r = create_directories(tmp.file("f"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "File exists (os error 17)");
  auto below = create_directories(tmp.file("f/g/h"));
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.error(), "Not a directory (os error 20)");
  EXPECT_EQ(create_directories(std::string("a\0b", 3)).error(),
            "file name contained an unexpected NUL byte");
}

TEST(ReplaceWholeFile, ReplacesContent) {
  test::TempDir tmp;
  std::string p = tmp.file("out.md");
  test::write_file(p, std::string(1000, 'z'));
  ASSERT_TRUE(replace_whole_file(p, "short").ok());
  EXPECT_EQ(test::read_file(p), "short");
  EXPECT_EQ(replace_whole_file(tmp.file("missing/x"), "a").error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(replace_whole_file(tmp.path(), "a").error(), "Is a directory (os error 21)");
  EXPECT_EQ(replace_whole_file(std::string("x\0y", 3), "a").error(),
            "file name contained an unexpected NUL byte");
  EXPECT_EQ(replace_whole_file("", "a").error(), "No such file or directory (os error 2)");
  // Nothing of the failed attempts is left behind.
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) entries += !e.is_symlink();
  EXPECT_EQ(entries, 1u);
}

TEST(ReplaceWholeFile, DevicesAreWrittenInPlace) {
  // A rename would put a plain file where the device node was.
  if (!is_dir("/dev") || access("/dev/full", W_OK) != 0) GTEST_SKIP();
  EXPECT_EQ(replace_whole_file("/dev/full", "data").error(),
            "No space left on device (os error 28)");
  EXPECT_TRUE(replace_whole_file("/dev/null", "data").ok());
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace tavok
