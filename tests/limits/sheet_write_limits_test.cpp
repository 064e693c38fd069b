// sheet-write under a memory limit: a save of a large grid ends with the new
// file or with one message and the old file, never with a signal; and it
// needs memory near the size of the request, not a multiple of it.
#include <gtest/gtest.h>

#include "limits/bounded_run.h"
#include "sheet_write/sheet_write_support.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

TEST(SheetWriteLimits, MemoryLimitSweep) {
  if (kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizers";
  TempDir dir;
  const std::string request = big_request(200000, 2);
  const std::string target = dir.file("big.xlsx");
  bool saved = false;
  for (std::size_t mib : {24, 32, 40, 48, 64, 80, 96, 128, 160, 256}) {
    write_file(target, "old content");
    Bounds bounds;
    bounds.address_space_mib = mib;
    bounds.seconds = 20;
    bounds.peak_mib = 1024;
    BoundedRun r = run_bounded({"sheet-write", target}, request, bounds);
    SCOPED_TRACE(std::to_string(mib) + " MiB: " + r.err);
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
    ASSERT_TRUE(r.status == 0 || r.status == 1);
    if (r.status == 0) {
      saved = true;
      EXPECT_TRUE(zip_complete(target));
    } else {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
      EXPECT_EQ(read_file(target), "old content");
    }
    EXPECT_TRUE(save_leftovers(dir.path()).empty());
  }
  EXPECT_TRUE(saved);
}

TEST(SheetWriteLimits, MemoryNearTheRequestSize) {
  if (kSanitized) GTEST_SKIP() << "sanitizer memory is not the tool's";
  TempDir dir;
  const std::string request = big_request(200000, 4);
  Bounds bounds;
  bounds.seconds = 20;
  bounds.peak_mib = 2 * request.size() / kMiB + 64;
  BoundedRun r = run_bounded({"sheet-write", dir.file("big.xlsx")}, request, bounds);
  expect_bounded(r, bounds, "a 200000 x 4 save");
  EXPECT_EQ(r.status, 0) << r.err;
}

// A document of `rows` rows of `cols` one-digit numbers: the smallest
// cells a request can hold, where any per-cell overhead shows most.
std::string tiny_cells_request(int rows, int cols) {
  std::string s = R"({"sheets":[{"name":"Tiny","rows":[)";
  for (int r = 0; r < rows; ++r) {
    s += r ? ",[" : "[";
    for (int c = 0; c < cols; ++c) {
      if (c) s += ',';
      s += static_cast<char>('0' + (r + c) % 10);
    }
    s += ']';
  }
  return s + "]}]}";
}

// A save holds at most about twice the request plus 64 MiB, also where
// cells are many and small: a grid of millions of them must not cost a
// multiple of its text. The test's own copy of the request counts in the
// measured peak too, so the bound errs on the safe side.
TEST(SheetWriteLimits, MemoryBoundedForLargeGrids) {
  if (kSanitized) GTEST_SKIP() << "sanitizer memory is not the tool's";
  struct Case {
    const char* what;
    std::string request;
    const char* file;
  };
  const Case cases[] = {
      {"400000 x 8 texts and numbers to xlsx", big_request(400000, 8), "big.xlsx"},
      {"3000000 one-digit numbers to csv", tiny_cells_request(30000, 100), "tiny.csv"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Bounds bounds;
    bounds.seconds = 40;
    bounds.peak_mib = 2 * c.request.size() / kMiB + 64;
    BoundedRun r = run_bounded({"sheet-write", dir.file(c.file)}, c.request, bounds);
    expect_bounded(r, bounds, c.what);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
  }
}

}  // namespace
}  // namespace tavok::test
