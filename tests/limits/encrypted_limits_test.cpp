// Hostile encrypted workbooks: the password hashing runs as many rounds as
// the file asks for, up to the documented largest, and no more often than
// once however many readers try the file.
#include <gtest/gtest.h>

#include <string>

#include "formats/cfb.h"
#include "formats/xls_builder.h"
#include "limits/bounded_run.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

// The Agile package of the fixtures with another spin count.
std::string with_spin_count(const std::string& count) {
  auto cf = CompoundFile::open(fixture("encrypted/agile_sha512.xlsx"));
  EXPECT_TRUE(cf.ok());
  std::string info = *cf->read_stream("EncryptionInfo");
  const std::string from = "spinCount=\"100000\"";
  auto at = info.find(from);
  EXPECT_NE(at, std::string::npos);
  info.replace(at, from.size(), "spinCount=\"" + count + "\"");
  return build_cfb(
             {{"EncryptionInfo", info}, {"EncryptedPackage", *cf->read_stream("EncryptedPackage")}})
      .bytes;
}

TEST(EncryptedLimits, LargestSpinCountTriedAsEveryFormat) {
  // Ten million rounds of SHA-512 take about three seconds. The extension
  // says nothing, so four readers try the file; the answer of the first
  // decryption serves the others.
  TempDir dir;
  write_file(dir.file("x.bin"), with_spin_count("10000000"));
  Bounds bounds;
  bounds.seconds = 8;
  BoundedRun run = run_bounded({"sheet-read", dir.file("x.bin")}, "", bounds);
  expect_bounded(run, bounds, "a spin count of 10^7");
  EXPECT_EQ(run.err, "Couldn't read the workbook: Cannot detect file format\n");
}

TEST(EncryptedLimits, SpinCountsPastTheLargestAreNotTried) {
  TempDir dir;
  write_file(dir.file("x.xlsx"), with_spin_count("4294967295"));
  BoundedRun run = run_bounded({"sheet-read", dir.file("x.xlsx")}, "", {});
  expect_bounded(run, {}, "a spin count of 2^32 - 1");
  EXPECT_EQ(run.err,
            "Couldn't read the workbook: Xlsx error: the workbook is password protected\n");
}

}  // namespace
}  // namespace tavok::test
