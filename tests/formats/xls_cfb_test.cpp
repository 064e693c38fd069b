// The compound file container under the legacy workbook reader: sector
// sizes, mini stream, DIFAT, stream names, and every kind of damage ending
// in one "Xls error: " message.
#include <gtest/gtest.h>

#include <functional>

#include "formats/cfb.h"
#include "formats/workbook.h"
#include "support/cells.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "xls_builder.h"

namespace tavok::test {
namespace {

// A one-sheet workbook with a text in A1; `filler` numbers make the stream
// as large as a test needs.
std::string small_stream(int filler = 0) {
  // A LABEL record for the cell at row 0, column 0. It is the one text in the sheet and the value
  // that the layout cases look for, so the filler below must not overwrite it.
  std::string body = rec(0x0204, cell_head(0, 0) + text8("hello"));
  // Filler starts at row i + 1 and so leaves A1 alone. The row is 16 bits wide: i = 65535 would
  // wrap to row 0 and land on A1, so keep `filler` at 65535 or less.
  for (int i = 0; i < filler; ++i) body += number_rec(static_cast<std::uint16_t>(i + 1), 0, i);
  return workbook_stream("", {{"Sheet1", body}});
}

// The defaults stand for success: an empty `error` with `opened` true. A sheet that fails to read
// sets `error` but leaves `opened` true, which is how the mutation test tells the two failures
// apart.
struct Opened {
  std::string error;   // the workbook's or else the first sheet's
  bool opened = true;  // false when the error is the workbook's
  std::vector<std::string> names;
  // Keyed by zero-based (row, column); each value starts with its kind, as in "t:hello" for a
  // text.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> cells;
};

// The reader takes a path, so the bytes go through a file in a fresh directory. The default name
// matters: its extension selects the legacy reader, whose message the tests then compare. Only the
// first sheet is read.
Opened open_bytes(const std::string& bytes, const std::string& name = "book.xls") {
  TempDir dir;
  std::string path = dir.file(name);
  write_file(path, bytes);
  Opened o;
  auto wb = open_workbook_any(path);
  if (!wb) {
    o.error = wb.error();
    o.opened = false;
    return o;
  }
  o.names = (*wb)->sheet_names();
  CellCollector sink;
  auto r = (*wb)->read_sheet(0, sink);
  if (!r) o.error = r.error();
  // Copied even when read_sheet failed, so cells delivered before the failure are kept.
  o.cells = sink.at;
  return o;
}

// Every case holds the same A1 and sheet name, so one set of expectations serves all of them and a
// failure points at the container layout alone.
TEST(XlsContainer, ReadsStreamsOfEveryLayout) {
  struct Case {
    const char* what;
    std::string stream;
    CfbOptions options;
    const char* stream_name;
  };
  CfbOptions regular;
  regular.use_mini_stream = false;
  CfbOptions v4;
  // The shift is a power of two: 1 << 12 gives 4096-byte sectors, where the usual shift of 9 gives
  // 512.
  v4.sector_shift = 12;
  CfbOptions difat;
  // The header has room for 109 FAT sector numbers, so 120 padding sectors force the reader to
  // follow the DIFAT for the rest.
  difat.padding_fat_sectors = 120;  // more FAT sectors than the header lists
  const Case cases[] = {
      {"small stream in the mini stream", small_stream(), {}, "Workbook"},
      {"small stream in ordinary sectors, no mini stream", small_stream(), regular, "Workbook"},
      {"large stream over many sectors", small_stream(400), {}, "Workbook"},
      {"4096-byte sectors", small_stream(400), v4, "Workbook"},
      {"mini stream with 4096-byte sectors", small_stream(), v4, "Workbook"},
      {"FAT reached through the DIFAT", small_stream(400), difat, "Workbook"},
      {"stream name in another case", small_stream(), {}, "WORKBOOK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Opened o = open_bytes(build_cfb({{c.stream_name, c.stream}}, c.options).bytes);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.names, std::vector<std::string>{"Sheet1"});
    // operator[] yields an empty string for a missing cell, so a lost A1 shows up as a failed
    // comparison and not as an exception.
    EXPECT_EQ(o.cells[std::make_pair(0u, 0u)], "t:hello");
  }
}

// The decoy under "Book" is a workbook in its own right, as that is the stream name of older
// workbooks. Its sheet is called "Wrong", so the sheet names reveal which of the two streams was
// read.
TEST(XlsContainer, PrefersWorkbookOverOtherStreams) {
  // Streams that are not the workbook are passed over, wherever they sit.
  std::string other = workbook_stream("", {{"Wrong", ""}});
  Opened o = open_bytes(build_cfb({{"\x05SummaryInformation", std::string(300, 'x')},
                                   {"Book", other},
                                   {"Workbook", small_stream()}})
                            .bytes);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.names, std::vector<std::string>{"Sheet1"});
}

TEST(XlsContainer, DamagedContainersFailWithOneMessage) {
  // Shared by the cases that cut the file or patch its header. The lambdas capture it by reference
  // and each works on a copy, so one case can't spoil the next.
  const std::string good_large = build_cfb({{"Workbook", small_stream(400)}}).bytes;
  struct Case {
    const char* what;
    std::function<std::string()> make;
    const char* error;
  };
  // Cutting the file in half and dropping its last 512 bytes give the same message, because the
  // builder puts the allocation table towards the end and the reader needs that table before it
  // can follow a chain.
  const Case cases[] = {
      {"empty file", [] { return std::string(); },
       "Xls error: not a compound document (bad signature)"},
      {"text file", [] { return std::string("a,b,c\n1,2,3\n"); },
       "Xls error: not a compound document (bad signature)"},
      {"header cut short", [&] { return good_large.substr(0, 300); },
       "Xls error: the compound document header is truncated"},
      {"file cut in the middle", [&] { return good_large.substr(0, good_large.size() / 2); },
       "Xls error: an allocation table sector lies outside the file"},
      {"FAT sector count beyond the file",
       [&] {
         std::string s = good_large;
         // 0x2C holds the header's count of FAT sectors. 5000 sectors of 512 bytes would take
         // 2,560,000 bytes, more than the whole file, so the count alone is enough to refuse it.
         put32(s, 0x2C, 5000);
         return s;
       },
       "Xls error: the allocation table is larger than the file (truncated or damaged)"},
      {"last sectors missing", [&] { return good_large.substr(0, good_large.size() - 512); },
       "Xls error: an allocation table sector lies outside the file"},
      {"bad sector size",
       [&] {
         std::string s = good_large;
         // The low byte of the sector shift; 20 would mean sectors of 1 << 20 bytes, and the
         // format knows only 9 and 12.
         s[0x1E] = 20;
         return s;
       },
       "Xls error: unsupported sector size in the compound document header"},
      {"FAT cycle in the workbook chain",
       [] {
         CfbImage img = build_cfb({{"Workbook", small_stream(400)}});
         const auto& chain = img.chains["Workbook"];
         // The fourth sector now leads back to the second, so a walk goes 0, 1, 2, 3, 1, 2, 3 and
         // never meets an end marker. The stream must fill at least four sectors for chain[3] to
         // exist, hence the 400 fillers.
         put32(img.bytes, img.fat_entry(chain[3]), chain[1]);
         return img.bytes;
       },
       "Xls error: a sector chain loops (damaged file)"},
      {"chain pointing past the file",
       [] {
         CfbImage img = build_cfb({{"Workbook", small_stream(400)}});
         // 0x00FFFFFF lies below the reserved marker values, so it counts as an ordinary sector
         // number, one that no file of this size contains.
         put32(img.bytes, img.fat_entry(img.chains["Workbook"][2]), 0x00FFFFFF);
         return img.bytes;
       },
       "Xls error: a sector chain points outside the file (damaged or truncated)"},
      {"chain ending early",
       [] {
         CfbImage img = build_cfb({{"Workbook", small_stream(400)}});
         // 0xFFFFFFFE is the end-of-chain marker. The chain now stops after three sectors, 1536
         // bytes, while the directory entry still states the full length.
         put32(img.bytes, img.fat_entry(img.chains["Workbook"][2]), 0xFFFFFFFE);
         return img.bytes;
       },
       "Xls error: a stream is shorter than its directory entry says (damaged file)"},
      {"directory chain cycle",
       [] {
         CfbImage img = build_cfb({{"Workbook", small_stream(400)}});
         // The first directory sector names itself as its successor. The "directory: " prefix in
         // the message tells this loop from one in a stream's own chain.
         put32(img.bytes, img.fat_entry(img.dir_chain[0]), img.dir_chain[0]);
         return img.bytes;
       },
       "Xls error: directory: a sector chain loops (damaged file)"},
      {"stream larger than the file",
       [] {
         CfbImage img = build_cfb({{"Workbook", small_stream(400)}});
         // Offset 120 of a directory entry is the stream size. Entry 0 is the root, so entry 1 is
         // the workbook; its chain stays intact and only the claimed 2,147,483,647 bytes are
         // wrong.
         put32(img.bytes, img.dir_entry(1) + 120, 0x7FFFFFFF);
         return img.bytes;
       },
       "Xls error: a stream is larger than the file (damaged file)"},
      {"mini FAT cycle",
       [] {
         CfbImage img = build_cfb({{"Workbook", small_stream(20)}});
         // Mini sector 2 leads back to mini sector 0. Mini sectors are 64 bytes, so the stream
         // must exceed 128 bytes to reach the third one, yet stay under 4096 to remain in the mini
         // stream; 20 fillers do both.
         put32(img.bytes, img.mini_fat_entry(2), 0);
         return img.bytes;
       },
       "Xls error: mini stream: a sector chain loops (damaged file)"},
      {"mini FAT chain loop",
       [] {
         CfbImage img = build_cfb({{"Workbook", small_stream()}});
         // The mini FAT is itself stored in ordinary sectors, so its chain is broken in the main
         // FAT. The case before damages the contents of the mini FAT instead.
         put32(img.bytes, img.fat_entry(img.mini_fat_start), img.mini_fat_start);
         return img.bytes;
       },
       "Xls error: mini FAT: a sector chain loops (damaged file)"},
      {"no root entry",
       [] {
         CfbImage img = build_cfb({{"Workbook", small_stream()}});
         // Offset 66 is the entry's type; 1 marks a storage, where the root must carry 5.
         img.bytes[img.dir_entry(0) + 66] = 1;
         return img.bytes;
       },
       "Xls error: the compound document has no root entry"},
      {"sibling tree loop hiding the stream",
       [] {
         CfbImage img = build_cfb({{"Other", "x"}, {"Workbook", small_stream()}});
         // The walk over the siblings has to stop at an entry it has already seen. The stream then
         // counts as absent, so the message is the one for a missing workbook and not one about a
         // loop.
         put32(img.bytes, img.dir_entry(1) + 72, 1);  // "Other" is its own right sibling
         return img.bytes;
       },
       "Xls error: the compound document holds no Workbook stream"},
      {"no workbook stream",
       [] {
         return build_cfb({{"WordDocument", std::string(5000, 'w')}}).bytes;
       },
       "Xls error: the compound document holds no Workbook stream"},
      {"encrypted Office Open XML package",
       [] {
         // The contents are filler, so the reader has to recognise such a package by its stream
         // names.
         return build_cfb({{"EncryptionInfo", "x"}, {"EncryptedPackage", std::string(5000, 'e')}})
             .bytes;
       },
       "Xls error: the file is a password-protected Office Open XML workbook"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(open_bytes(c.make()).error, c.error);
  }
}

TEST(XlsContainer, EveryTruncationEndsInAnError) {
  const std::string whole = build_cfb({{"Workbook", small_stream(400)}}).bytes;
  // 97 shares no factor with 512, so the cuts fall at shifting offsets within the sectors. n = 0
  // covers the empty file, and the uncut file is left out because it would open.
  for (std::size_t n = 0; n < whole.size(); n += 97) {
    SCOPED_TRACE(n);
    Opened o = open_bytes(whole.substr(0, n));
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(o.error.rfind("Xls error: ", 0), 0u) << o.error;
  }
}

TEST(XlsContainer, MutatedContainersNeverCrash) {
  // Bytes changed in the header, the allocation tables and the directory
  // of containers with and without a mini stream and a DIFAT.
  CfbOptions difat;
  // Just above the 109 FAT sectors the header can list, so this image has a DIFAT to damage.
  difat.padding_fat_sectors = 110;
  const std::string images[] = {build_cfb({{"Workbook", small_stream()}}).bytes,
                                build_cfb({{"Workbook", small_stream(300)}}, difat).bytes};
  // A fixed seed repeats the same damage on every run, so a failing round can be reproduced. The
  // sequence runs on from the first image into the second.
  std::uint32_t seed = 99;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps; dropping eight of them keeps the
    // `% 2` and `% 3` choices varied.
    return seed >> 8;
  };
  for (const std::string& image : images) {
    for (int round = 0; round < 300; ++round) {
      std::string s = image;
      // One to three bytes per round. The offsets counted from the end reach back 2048 bytes, so
      // an image must be at least that long or the subtraction wraps.
      int flips = 1 + static_cast<int>(next() % 3);
      for (int k = 0; k < flips; ++k) {
        // Mostly the header and the last sectors (FAT, directory).
        std::size_t at = next() % 2 ? next() % 512 : s.size() - 1 - next() % 2048;
        s[at] = static_cast<char>(next());
      }
      // Damage may miss everything that matters and leave a readable workbook, so success is
      // accepted too, and a failing sheet is not checked further.
      Opened o = open_bytes(s);
      // A workbook that cannot be opened says which reader refused it.
      if (!o.opened) {
        EXPECT_EQ(o.error.rfind("Xls error: ", 0), 0u) << o.error;
      }
    }
  }
}

TEST(XlsContainer, FilesThatCannotBeOpened) {
  TempDir dir;
  auto missing = open_workbook_any(dir.file("missing.xls"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Xls error: I/O error: No such file or directory (os error 2)");
  // A directory path has no .xls extension to go by, so the format is named outright.
  auto as_xls = open_workbook(dir.path(), WorkbookFormat::LegacyBinary);
  ASSERT_FALSE(as_xls);
  EXPECT_EQ(as_xls.error(), "Xls error: I/O error: Is a directory (os error 21)");
  // The explicit length of 7 keeps the NUL and what follows it; built from the bare literal, the
  // string would end after "a".
  auto nul = open_workbook(std::string("a\0b.xls", 7), WorkbookFormat::LegacyBinary);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "Xls error: I/O error: file name contained an unexpected NUL byte");
}

// The .xls extension settles the reader: the legacy one refuses the file and its message stands,
// with no second try as Office Open XML.
TEST(XlsContainer, OfficeOpenXmlUnderALegacyName) {
  auto wb = open_workbook_any(fixture("xls/xlsx_named.xls"));
  ASSERT_FALSE(wb);
  EXPECT_EQ(wb.error(), "Xls error: not a compound document (bad signature)");
}

TEST(XlsContainer, ListsRootStreams) {
  TempDir dir;
  write_file(dir.file("c.bin"), build_cfb({{"A", "1"}, {"Workbook", small_stream()}}).bytes);
  auto cf = CompoundFile::open(dir.file("c.bin"));
  ASSERT_TRUE(cf) << cf.error();
  // Names come back in the case they were stored in and without the root entry, while the lookup
  // of "a" below finds "A".
  EXPECT_EQ(cf->root_stream_names(), (std::vector<std::string>{"A", "Workbook"}));
  auto a = cf->read_stream("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, "1");
  EXPECT_FALSE(cf->read_stream("B"));
}

}  // namespace
}  // namespace tavok::test
