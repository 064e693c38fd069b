// Both inflaters (ISA-L when it loads, zlib otherwise), inline and on the
// read-ahead thread, must give every member the same bytes and the same
// errors at the same point of the data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/isal_api.h"
#include "formats/zip_archive.h"
#include "limits/package_builder.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

using test::ZipMember;

// Text that compresses about four times, large enough for the read-ahead
// thread (which starts at 1 MiB).
std::string varied_text(std::size_t bytes) {
  std::string s;
  std::uint32_t x = 12345;
  while (s.size() < bytes) {
    x = x * 1103515245u + 12345u;
    s += "<c r=\"A" + std::to_string(x % 100000) + "\"><v>" + std::to_string(x >> 8) + "</v></c>";
  }
  return s;
}

struct Outcome {
  std::string data;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

Outcome read_all(const ZipArchive& zip, const ZipEntry& e, std::size_t chunk) {
  Outcome o;
  auto reader = zip.open_member(e);
  if (!reader) return {"", reader.error()};
  std::string buf(chunk, '\0');
  for (;;) {
    auto got = (*reader)->read(buf.data(), buf.size());
    if (!got) {
      o.error = got.error();
      return o;
    }
    if (*got == 0) return o;
    o.data.append(buf.data(), *got);
  }
}

struct Engines {
  Engines(bool isal, bool ahead) {
    use_isal(isal);
    use_read_ahead(ahead);
  }
  ~Engines() {
    use_isal(true);
    use_read_ahead(true);
  }
};

TEST(InflateEngines, SameBytesAndErrorsEverywhere) {
  ASSERT_NE(isal_api(), nullptr) << "libisal.so.2 should load on the build machine";
  const std::string big = varied_text(3u << 20);
  const std::string small = varied_text(5000);
  std::vector<ZipMember> members = {test::deflated("big.xml", big),
                                    test::deflated("small.xml", small)};
  ZipMember bad_crc = test::deflated("bad_crc.xml", big);
  bad_crc.crc ^= 1;
  ZipMember cut = test::deflated("cut.xml", big);
  cut.raw.resize(cut.raw.size() / 2);
  ZipMember longer = test::deflated("longer.xml", big);
  longer.size -= 10;
  ZipMember shorter = test::deflated("shorter.xml", big);
  shorter.size += 10;
  ZipMember garbage = test::deflated("garbage.xml", big);
  garbage.raw[0] = 0x07;  // a final block of the reserved type 3
  members.insert(members.end(), {bad_crc, cut, longer, shorter, garbage});
  test::TempDir dir;
  test::write_file(dir.file("x.zip"), test::zip_archive(members));

  struct Expected {
    const char* name;
    std::string data;  // what a sound member gives; a damaged one gives part of it
    std::string error;
  };
  const Expected expected[] = {
      {"big.xml", big, ""},
      {"small.xml", small, ""},
      {"bad_crc.xml", "", "ZIP member bad_crc.xml fails its CRC check"},
      {"cut.xml", "", "ZIP member cut.xml ends before its compressed data is complete"},
      {"longer.xml", "",
       "ZIP member longer.xml inflates past its declared size of " +
           std::to_string(big.size() - 10) + " bytes"},
      {"shorter.xml", "",
       "ZIP member shorter.xml inflates to " + std::to_string(big.size()) + " bytes, not the " +
           std::to_string(big.size() + 10) + " declared"},
      {"garbage.xml", "", "ZIP member garbage.xml holds corrupt compressed data"},
  };
  for (bool isal : {true, false}) {
    for (bool ahead : {true, false}) {
      Engines engines(isal, ahead);
      auto zip = ZipArchive::open(dir.file("x.zip"));
      ASSERT_TRUE(zip.ok()) << zip.error();
      for (const Expected& e : expected) {
        for (std::size_t chunk : {std::size_t{1000}, std::size_t{1} << 20}) {
          const std::string where = std::string(e.name) + (isal ? " isal" : " zlib") +
                                    (ahead ? " ahead" : " inline") + " chunk " +
                                    std::to_string(chunk);
          Outcome got = read_all(**zip, *(*zip)->find(e.name), chunk);
          EXPECT_EQ(got.error, e.error) << where;
          // A damaged member gives a prefix of its data before the error.
          if (!e.error.empty()) {
            EXPECT_EQ(big.compare(0, got.data.size(), got.data), 0) << where;
          } else {
            EXPECT_TRUE(got.data == e.data) << where << ": " << got.data.size() << " bytes";
          }
        }
      }
    }
  }
}

TEST(InflateEngines, ReaderStoppedEarlyJoinsItsThread) {
  test::TempDir dir;
  test::write_file(dir.file("x.zip"),
                   test::zip_archive({test::deflated("big.xml", varied_text(8u << 20))}));
  auto zip = ZipArchive::open(dir.file("x.zip"));
  ASSERT_TRUE(zip.ok()) << zip.error();
  for (int i = 0; i < 20; ++i) {
    auto reader = (*zip)->open_member((*zip)->entries()[0]);
    ASSERT_TRUE(reader.ok());
    char buf[100];
    if (i % 2) {
      ASSERT_EQ((*reader)->read(buf, sizeof buf).value(), sizeof buf);
    }
  }
}

TEST(InflateEngines, MissingLibraryIsReported) {
  auto api = load_isal("libisal-not-there.so.2");
  ASSERT_FALSE(api.ok());
  EXPECT_EQ(api.error().rfind("the inflate library could not be loaded: ", 0), 0u);
}

}  // namespace
}  // namespace tavok
