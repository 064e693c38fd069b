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

}  // namespace
}  // namespace tavok::test
