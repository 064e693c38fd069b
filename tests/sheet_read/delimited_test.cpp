/*
 * Checks how a field's text becomes a JSON value and how delimited text is cut into records. The
 * helpers split and first_error write their input to a temporary file, open a reader on it and
 * call next with one reused record until it yields false or an error; one keeps the fields, the
 * other the error text. The pipe test hands the reader a descriptor directly, so that reads come
 * back short. The two generated tests compare a fast path with a simpler one, and their fixed
 * seeds make a failure repeat.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "formats/delimited_reader.h"
#include "sheet_read/delimited_sheet.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

struct FieldCase {
  std::string field;
  // Expected JSON text, not a value: quotes mark a field kept as a string, and a written ".0"
  // tells a double from an integer.
  std::string json;
};

class FieldToJson : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldToJson, TypesByHowTheFieldIsWritten) {
  EXPECT_EQ(to_json_text(field_to_json(GetParam().field)), GetParam().json) << GetParam().field;
}

// Blanks around a field, the no-break space included, go only when the rest is a number. An
// unsigned leading zero may be followed by nothing or a point, so "007" and "0e5" stay text, yet
// "-007" gives -7. Integers beyond the signed 64-bit range become doubles; a value too large for a
// double stays text, while one too small becomes a zero that keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldToJson,
    ::testing::Values(
        FieldCase{"42", "42"}, FieldCase{" 42 ", "42"}, FieldCase{"\t42\xC2\xA0", "42"},
        FieldCase{" x ", "\" x \""}, FieldCase{"", "\"\""}, FieldCase{"  ", "\"  \""},
        FieldCase{"+5", "\"+5\""}, FieldCase{" +5", "\" +5\""}, FieldCase{"-5", "-5"},
        FieldCase{"007", "\"007\""}, FieldCase{"0123", "\"0123\""}, FieldCase{"0x1F", "\"0x1F\""},
        FieldCase{"00", "\"00\""}, FieldCase{"0e5", "\"0e5\""}, FieldCase{"0", "0"},
        FieldCase{"0.5", "0.5"}, FieldCase{"0.50", "0.5"}, FieldCase{"0.", "0.0"},
        FieldCase{"-007", "-7"}, FieldCase{"-0", "0"}, FieldCase{"-0.0", "-0.0"},
        FieldCase{"1e3", "1000.0"}, FieldCase{"1E+3", "1000.0"}, FieldCase{"2.5e-3", "0.0025"},
        FieldCase{"5.", "5.0"}, FieldCase{".5", "0.5"}, FieldCase{"-.5", "-0.5"},
        FieldCase{".", "\".\""}, FieldCase{"-", "\"-\""}, FieldCase{"1e", "\"1e\""},
        FieldCase{"1e+", "\"1e+\""}, FieldCase{"e5", "\"e5\""}, FieldCase{"1.2.3", "\"1.2.3\""},
        FieldCase{"1,000", "\"1,000\""}, FieldCase{"1 000", "\"1 000\""},
        FieldCase{"NaN", "\"NaN\""}, FieldCase{"inf", "\"inf\""}, FieldCase{"-inf", "\"-inf\""},
        FieldCase{"infinity", "\"infinity\""}, FieldCase{"1e999", "\"1e999\""},
        FieldCase{"1e400", "\"1e400\""}, FieldCase{"1e-999", "0.0"}, FieldCase{"-1e-999", "-0.0"},
        FieldCase{"4e-320", "4e-320"}, FieldCase{"0.1", "0.1"},
        FieldCase{"9223372036854775807", "9223372036854775807"},
        FieldCase{"-9223372036854775808", "-9223372036854775808"},
        FieldCase{"9223372036854775808", "9.223372036854776e+18"},
        FieldCase{"-9223372036854775809", "-9.223372036854776e+18"},
        FieldCase{"\xEF\xBC\x91", "\"\xEF\xBC\x91\""},  // a fullwidth digit is not a digit
        FieldCase{"1_000", "\"1_000\""}, FieldCase{"0x10", "\"0x10\""},
        FieldCase{"12abc", "\"12abc\""}));

// Only the last extension goes, so "..csv" leaves "."; a trailing slash or "/." is ignored before
// the name is taken.
TEST(SheetNameFromPath, FileNameLessItsLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"data.csv", "data"},
      {"/a/b/archive.2024.csv", "archive.2024"},
      {"..csv", "."},
      {"dir/x.tsv/", "x"},
      {"rel/./name.CSV/.", "name"},
      {"noext", "noext"},
  };
  for (auto [path, name] : cases) EXPECT_EQ(sheet_name_from_path(path), name) << path;
}

// Reads every record of `data` as split by the reader.
std::vector<std::vector<std::string>> split(const std::string& data, char delimiter = ',') {
  test::TempDir dir;
  test::write_file(dir.file("in"), data);
  auto reader = DelimitedReader::open(dir.file("in"), delimiter);
  EXPECT_TRUE(reader.ok());
  std::vector<std::vector<std::string>> out;
  DelimitedRecord rec;
  for (;;) {
    Result<bool> got = (*reader)->next(rec);
    // EXPECT, because ASSERT compiles only in functions returning void; the break below is what
    // ends the loop after an error.
    EXPECT_TRUE(got.ok()) << got.error();
    if (!got.ok() || !*got) break;
    std::vector<std::string> fields;
    // Each field is stored as a string of its own, since the next turn fills rec again.
    for (std::size_t i = 0; i < rec.field_count(); ++i) fields.emplace_back(rec.field(i));
    out.push_back(fields);
  }
  return out;
}

using Records = std::vector<std::vector<std::string>>;

TEST(DelimitedSplitting, RecordsAndFields) {
  EXPECT_EQ(split(""), Records{});
  EXPECT_EQ(split("\xEF\xBB\xBF"), Records{});
  EXPECT_EQ(split("\n\r\n\r\r\n"), Records{});
  // The last record needs no line end, and a delimiter at the very end still opens an empty field.
  EXPECT_EQ(split("item,price\ntea,2.5\nmilk,"),
            (Records{{"item", "price"}, {"tea", "2.5"}, {"milk", ""}}));
  EXPECT_EQ(split("\xEF\xBB\xBF"
                  "a,b"),
            (Records{{"a", "b"}}));
  EXPECT_EQ(split("a\xEF\xBB\xBF"), (Records{{"a\xEF\xBB\xBF"}}));  // only a leading mark
  EXPECT_EQ(split("\n\na\n\n\nb\n\n"), (Records{{"a"}, {"b"}}));    // blank lines give nothing
  // Only a line without any bytes is blank; spaces make a record of one field.
  EXPECT_EQ(split("   \n"), (Records{{"   "}}));
  // A record has one field more than it has delimiters: "," gives two empty fields and ",," three.
  EXPECT_EQ(split(",\n,,"), (Records{{"", ""}, {"", "", ""}}));
  EXPECT_EQ(split(" a , b "), (Records{{" a ", " b "}}));  // fields are not trimmed
}

TEST(DelimitedSplitting, LineEndsAllAlike) {
  const Records want{{"a", "b"}, {"c"}, {"d", ""}};
  // The last text mixes all three line ends in one input.
  for (const char* data : {"a,b\nc\nd,\n", "a,b\r\nc\r\nd,\r\n", "a,b\rc\rd,\r", "a,b\r\nc\rd,"}) {
    EXPECT_EQ(split(data), want) << data;
  }
}

TEST(DelimitedSplitting, Quoting) {
  EXPECT_EQ(split("\"a,b\",\"c\nd\",\"e\r\nf\""), (Records{{"a,b", "c\nd", "e\r\nf"}}));
  EXPECT_EQ(split("\"say \"\"hi\"\"\",x"), (Records{{"say \"hi\"", "x"}}));
  EXPECT_EQ(split("\"a\"b,c"), (Records{{"ab", "c"}}));            // text after the close joins
  EXPECT_EQ(split("\"a\"b\"c\",d"), (Records{{"ab\"c\"", "d"}}));  // and its quotes are plain
  EXPECT_EQ(split("a\"b\",c"), (Records{{"a\"b\"", "c"}}));        // quotes inside are plain
  EXPECT_EQ(split(" \"a,b\""), (Records{{" \"a", "b\""}}));        // a space first: unquoted
  // A quote left open takes everything to the end of the input, delimiters and line ends included.
  EXPECT_EQ(split("x,\"never closed,\nstill\n"), (Records{{"x", "never closed,\nstill\n"}}));
  // An empty quoted field is still a record, unlike an empty line.
  EXPECT_EQ(split("\"\""), (Records{{""}}));
  // In the second field the outer quotes open and close, and the doubled pair between them gives
  // one quote.
  EXPECT_EQ(split("\"\",\"\"\"\""), (Records{{"", "\""}}));
  EXPECT_EQ(split("\"1\"\n"), (Records{{"1"}}));
}

TEST(DelimitedSplitting, TabDelimiter) {
  EXPECT_EQ(split("a,b\tc\n1,000\t\"x\ty\"", '\t'), (Records{{"a,b", "c"}, {"1,000", "x\ty"}}));
}

TEST(DelimitedSplitting, FieldsAcrossBufferBoundaries) {
  // Fields, quotes and CR LF pairs that straddle the 8192-byte reads.
  for (std::size_t pad : {8189u, 8190u, 8191u, 8192u, 8193u}) {
    std::string a(pad, 'a');
    // At pad 8191 the CR is the last byte of the first read and the LF the first of the second;
    // taken apart, they must still end one line. At 8189 the opening quote is the last byte of the
    // read.
    EXPECT_EQ(split(a + "\r\n\"q\"\"x\",b\r\nc"), (Records{{a}, {"q\"x", "b"}, {"c"}})) << pad;
    EXPECT_EQ(split(a + "\"\"\n"), (Records{{a + "\"\""}})) << pad;
    std::string q = "\"" + std::string(pad, 'q');
    // At pad 8190 the first quote of the pair sits at offset 8191 and the second at 8192, so
    // whether the field closes is known only after another read.
    EXPECT_EQ(split(q + "\"\"z\",1"), (Records{{std::string(pad, 'q') + "\"z", "1"}})) << pad;
  }
  // Each field is longer than twelve reads, so its text must be gathered over many refills.
  std::string big(100000, 'x');
  EXPECT_EQ(split(big + "," + big), (Records{{big, big}}));
}

// Returns the first error's text, or an empty string when the input is read to its end without
// one.
std::string first_error(const std::string& data, char delimiter = ',') {
  test::TempDir dir;
  test::write_file(dir.file("in"), data);
  auto reader = DelimitedReader::open(dir.file("in"), delimiter);
  DelimitedRecord rec;
  for (;;) {
    Result<bool> got = (*reader)->next(rec);
    if (!got.ok()) return got.error();
    if (!*got) return "";
  }
}

TEST(DelimitedUtf8, ErrorPositions) {
  EXPECT_EQ(first_error("a\nb\n\xFF"
                        "c\n"),
            "CSV parse error: record 2 (line 3, field: 0, byte: 4): invalid utf-8: invalid UTF-8 "
            "in field 0 near byte index 0");
  EXPECT_EQ(first_error("ab,cd\nef,g\xC3(h\n"),
            "CSV parse error: record 1 (line 2, field: 1, byte: 6): invalid utf-8: invalid UTF-8 "
            "in field 1 near byte index 1");
  // CR LF line ends, blank lines and quoted line breaks before the record.
  EXPECT_EQ(first_error("\"x\ny\"\r\n\r\nok,\"\xE2\x82\"\n"),
            "CSV parse error: record 1 (line 3, field: 1, byte: 7): invalid utf-8: invalid UTF-8 "
            "in field 1 near byte index 0");
  // A byte-order mark counts in the byte offsets.
  EXPECT_EQ(first_error("\xEF\xBB\xBFok\n\xC0\xAF"),
            "CSV parse error: record 1 (line 2, field: 0, byte: 6): invalid utf-8: invalid UTF-8 "
            "in field 0 near byte index 0");
  EXPECT_EQ(first_error("\xEF\xBB\xBF\n\nx,\xFF"),
            "CSV parse error: record 0 (line 1, field: 1, byte: 0): invalid utf-8: invalid UTF-8 "
            "in field 1 near byte index 0");
  // A sequence cut by a delimiter is invalid in both halves.
  EXPECT_EQ(first_error("\xC3,\xA9"),
            "CSV parse error: record 0 (line 1, field: 0, byte: 0): invalid utf-8: invalid UTF-8 "
            "in field 0 near byte index 0");
  // Fields 2 and 3 are both invalid; the earlier one is reported.
  EXPECT_EQ(first_error("ok\n\"a\",,\xE2\x82,\xAC"),
            "CSV parse error: record 1 (line 2, field: 2, byte: 3): invalid utf-8: invalid UTF-8 "
            "in field 2 near byte index 0");
  EXPECT_EQ(first_error("caf\xC3\xA9,\xE2\x82\xAC\n"), "");
}

TEST(DelimitedReaderOpen, ReportsTheSystemError) {
  test::TempDir dir;
  auto missing = DelimitedReader::open(dir.file("missing.csv"), ',');
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // The explicit length keeps the NUL inside the path; without it the string would end after "a".
  auto nul = DelimitedReader::open(std::string("a\0b.csv", 7), ',');
  ASSERT_FALSE(nul.ok());
  // A directory opens, and reading it fails.
  auto d = DelimitedReader::open(dir.path(), ',');
  ASSERT_TRUE(d.ok());
  DelimitedRecord rec;
  Result<bool> got = (*d)->next(rec);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Is a directory (os error 21)");
}

TEST(DelimitedReaderPipe, ShortReadsGiveTheSameRecords) {
  // A pipe delivers the byte-order mark and the records in small pieces,
  // written one byte at a time by another thread.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string data = "\xEF\xBB\xBF\"a\r\nb\",c\r\nd";
  std::thread writer([&] {
    for (char c : data) {
      // A failed write leaves the loop but still reaches the close below.
      if (write(fds[1], &c, 1) != 1) break;
      usleep(200);
    }
    // Closing the write end is what lets the reader see the end of input; otherwise its last read
    // would wait forever.
    close(fds[1]);
  });
  DelimitedReader reader(fds[0], ',');
  DelimitedRecord rec;
  Records got;
  for (;;) {
    Result<bool> r = reader.next(rec);
    // EXPECT and a break, not ASSERT: returning early would destroy a thread not yet joined, which
    // ends the whole program.
    EXPECT_TRUE(r.ok()) << r.error();
    if (!r.ok() || !*r) break;
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < rec.field_count(); ++i) fields.emplace_back(rec.field(i));
    got.push_back(fields);
  }
  // The reader's end stays open until the writer is done.
  writer.join();
  EXPECT_EQ(got, (Records{{"a\r\nb", "c"}, {"d"}}));
}

}  // namespace
}  // namespace tavok

namespace tavok {
namespace {

// The text writer takes plain decimals from their digits where it can; it
// must give exactly the text of the value that field_to_json reads.
TEST(FieldJsonText, SameAsTheValueForManyDecimals) {
  // Picked by hand: signed zeros, spare zeros at either end, very small values, and digit counts
  // around 15 to 17, where a double stops holding every decimal digit.
  std::vector<std::string> fields = {"0.0",
                                     "-0.0",
                                     ".0",
                                     "-.000",
                                     "00.5",
                                     "-000.50",
                                     "1200.00",
                                     "0.00001",
                                     "0.000001",
                                     "0.0000012",
                                     "-0.000010",
                                     "123456789012345.6",
                                     "999999999999999.9",
                                     "1000000000000000.0",
                                     "9999999999999999.0",
                                     "10000000000000000.0",
                                     "0.1000000000000001",
                                     "0.30000000000000004",
                                     "123456789012345",
                                     "1234567890123456.5",
                                     " 7.25 ",
                                     "5.",
                                     ".5"};
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits are dropped because they repeat soonest: with an odd factor and an odd addend
    // the lowest one merely alternates.
    return (seed >> 8) & 0xFFFF;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string f;
    if (next() % 2) f += '-';
    // Both lengths run from 0 to 18, so either side of the point may be empty, or both, and the
    // digits can far exceed what a double holds.
    int int_len = static_cast<int>(next() % 19);
    int frac_len = static_cast<int>(next() % 19);
    // About four digits in ten come out as zero, a third of them forced and a tenth of the rest by
    // chance, which makes leading and trailing zeros common.
    for (int k = 0; k < int_len; ++k)
      f += static_cast<char>('0' + (next() % 3 == 0 ? 0 : next() % 10));
    f += '.';
    for (int k = 0; k < frac_len; ++k)
      f += static_cast<char>('0' + (next() % 3 == 0 ? 0 : next() % 10));
    fields.push_back(f);
  }
  for (const std::string& f : fields) {
    std::string text;
    append_field_json(text, f);
    // Comparing text catches what comparing values would miss, since -0.0 equals 0.0 as a number.
    EXPECT_EQ(text, to_json_text(field_to_json(f))) << f;
  }
}

}  // namespace
}  // namespace tavok

namespace tavok {
namespace {

// The splitting rules applied to a whole text at once, byte by byte: the
// reference for the buffered reader.
Records reference_split(std::string_view s, char delim) {
  Records out;
  // A text shorter than three bytes simply compares unequal, so no length check is needed.
  std::size_t i = s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (;;) {
    while (i < s.size() && (s[i] == '\r' || s[i] == '\n')) ++i;
    // Checked after line ends are skipped, so those at the end of the text add no record.
    if (i >= s.size()) return out;
    std::vector<std::string> rec;
    // One turn per field. After a delimiter it goes round again even at the end of the text, which
    // is how "a," gets its empty second field.
    for (;;) {
      std::string field;
      // A quote has meaning only as the first byte of a field; elsewhere the plain loop further
      // down copies it.
      if (i < s.size() && s[i] == '"') {
        ++i;
        for (;;) {
          // An unclosed quote ends with the text and keeps what it has gathered.
          if (i >= s.size()) break;
          if (s[i] == '"') {
            // The pair must be tested before the close: in "a""b" the second quote is followed by
            // another, so one quote is added and the field goes on.
            if (i + 1 < s.size() && s[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            // Past the closing quote the plain loop takes over, so "a"b,c gives ab and c.
            ++i;
            break;
          }
          field += s[i++];
        }
      }
      while (i < s.size() && s[i] != delim && s[i] != '\r' && s[i] != '\n') field += s[i++];
      rec.push_back(field);
      if (i < s.size() && s[i] == delim) {
        ++i;
        continue;
      }
      break;
    }
    out.push_back(rec);
    if (i < s.size() && s[i] == '\r') ++i;
    // Takes an LF only as the second half of a CR LF; a lone LF is left for the skipping at the
    // top. Looking back one byte is within the text, as a record has consumed at least one.
    if (i < s.size() && s[i] == '\n' && s[i - 1] == '\r') ++i;
  }
}

TEST(DelimitedSplitting, MatchesTheWholeTextRulesOnRandomInput) {
  // The comma is listed twice to make it twice as likely; the tab serves the pass that splits on
  // tabs.
  const char alphabet[] = {',', '"', '\r', '\n', 'a', 'b', ' ', '\t', ','};
  unsigned seed = 2024;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 60; ++round) {
    std::string data = round % 4 == 0 ? "\xEF\xBB\xBF" : "";
    // Thirty short rounds of up to 59 bytes try dense mixtures; the rest aim for 8000 to 16999
    // bytes, around and beyond the 8192-byte read.
    const unsigned size = round < 30 ? next(60) : 8000 + next(9000);
    // Long runs of plain bytes now and then, so that fields cross reads.
    while (data.size() < size) {
      // The size is tested only at the top of the loop, so a run of up to 2999 bytes may carry the
      // text past it.
      if (next(50) == 0) data.append(next(3000), 'x');
      data += alphabet[next(sizeof alphabet)];
    }
    for (char delim : {',', '\t'}) {
      // The same text is split both ways, so in each pass the other delimiter must come through as
      // plain text.
      EXPECT_EQ(split(data, delim), reference_split(data, delim)) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace tavok
