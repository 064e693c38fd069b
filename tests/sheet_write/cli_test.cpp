// The sheet-write job end to end: request reading and its messages, target
// choice, success output, and what is on disk after every kind of failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "sheet_write_support.h"
#include "support/process_support.h"
#include "support/temp_dir.h"

namespace tavok {
namespace {

using test::exists;
using test::read_file;
using test::run_tool;
using test::TempDir;
using test::ToolRun;
using test::write_file;

const std::string kGrid = R"({"sheets":[{"name":"A","rows":[[1,"x"]]}]})";

ToolRun save(const std::string& path, const std::string& request) {
  return run_tool({"sheet-write", path}, request);
}

std::string prefix_of(const std::string& s, std::size_t n) {
  return s.substr(0, n);
}

TEST(SheetWriteCli, RequestMessages) {
  TempDir dir;
  const std::string path = dir.file("out.xlsx");
  const std::string kPrefix = "The grid could not be read: ";
  struct Case {
    std::string request;
    std::string description;  // without the position
  } cases[] = {
      {"", "EOF while parsing a value"},
      {" \n ", "EOF while parsing a value"},
      {"{}", "missing field `sheets`"},
      {R"({"sheets":[{"rows":[]}]})", "missing field `name`"},
      {R"({"sheets":[{}]})", "missing field `name`"},
      {R"({"sheets":[{"name":"A"}]})", "missing field `rows`"},
      {"[]", "invalid length 0, expected struct Book with 1 element"},
      {R"({"sheets":[["A"]]})", "invalid length 1, expected struct Sheet with 3 elements"},
      {R"({"sheets":[{"name":null,"rows":[]}]})", "invalid type: null, expected a string"},
      {R"({"sheets":[{"name":"A","rows":[],"truncated":"yes"}]})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"sheets":[{"name":"A","rows":[3]}]})", "invalid type: integer `3`, expected a sequence"},
      {R"({"sheets":[],"sheets":[]})", "duplicate field `sheets`"},
      {kGrid + " {}", "trailing characters"},
      {"{\"sheets\":[{\"name\":\"A\",\"rows\":[[" + std::string(123, '[') + std::string(123, ']') +
           "]]}]}",
       "recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    ToolRun r = save(path, c.request);
    EXPECT_EQ(r.status, 1) << c.request;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(prefix_of(r.err, kPrefix.size() + c.description.size() + 9),
              kPrefix + c.description + " at line ")
        << r.err;
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(test::save_leftovers(dir.path()).empty());
  }
  EXPECT_EQ(save(path, "").err,
            "The grid could not be read: EOF while parsing a value at line 1 column 0\n");
  EXPECT_EQ(save(path, " \n ").err,
            "The grid could not be read: EOF while parsing a value at line 2 column 1\n");
  // A cell may nest 122 levels, its own included.
  ToolRun deep = save(path, "{\"sheets\":[{\"name\":\"A\",\"rows\":[[" + std::string(122, '[') +
                                std::string(122, ']') + "]]}]}");
  EXPECT_EQ(deep.status, 0) << deep.err;
  std::filesystem::remove(path);
  ToolRun bad_utf8 = save(path, "{\"sheets\":[\xff]}");
  EXPECT_EQ(bad_utf8.err, "stream did not contain valid UTF-8\n");
  EXPECT_EQ(bad_utf8.status, 1);
}

TEST(SheetWriteCli, UnreadableStandardInput) {
  // A directory as standard input: the read error itself, no prefix.
  TempDir dir;
  pid_t pid = test::start_tool({"sheet-write", dir.file("out.csv")}, dir.path(), dir.file("out"),
                               dir.file("err"));
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(dir.file("err")), "Is a directory (os error 21)\n");
  EXPECT_EQ(read_file(dir.file("out")), "");
  EXPECT_FALSE(exists(dir.file("out.csv")));
}

TEST(SheetWriteCli, ValidRequestShapes) {
  TempDir dir;
  const std::string path = dir.file("out.csv");
  struct Case {
    std::string request, bytes;
  } cases[] = {
      {R"({"sheets":[{"name":"A","rows":[]}]})", ""},
      {R"({"sheets":[["A",[[1,"x"]]]]})", "1,x\n"},
      {R"([[["A",[[1,"x"]],true]]])", "1,x\n"},
      // What sheet-read printed, marks included.
      {R"({"saveAs":"/d/x.xlsx","sheets":[{"name":"A","rows":[[null,true,[1],{"k":{}}]],"truncated":true}]})",
       ",true,[1],\"{\"\"k\"\":{}}\"\n"},
      {R"({"readOnly":true,"extra":[[[{}]]],"sheets":[{"name":"A","rows":[[2.0]],"x":1}]})",
       "2.0\n"},
  };
  for (const auto& c : cases) {
    ToolRun r = save(path, c.request);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"path\":\"" + path + "\"}");
    EXPECT_EQ(read_file(path), c.bytes) << c.request;
  }
}

TEST(SheetWriteCli, TargetsAndOrderOfChecks) {
  TempDir dir;
  // Broken JSON and an unsupported path: the JSON problem is reported.
  EXPECT_EQ(prefix_of(save(dir.file("notes.txt"), "{").err, 28), "The grid could not be read: ");
  for (const char* name : {"notes.txt", "book.xlsb", "noext", "dot.", "archive.csv.gz"}) {
    ToolRun r = save(dir.file(name), kGrid);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Tavok can't save this kind of spreadsheet.\n") << name;
  }
  // Nothing was created by any of those.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // xls and ods sources are saved beside them as xlsx; the source is untouched.
  write_file(dir.file("Q1.XLS"), "old bytes");
  ToolRun r = save(dir.file("Q1.XLS"), kGrid);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"path\":\"" + dir.file("Q1.xlsx") + "\"}");
  EXPECT_EQ(read_file(dir.file("Q1.XLS")), "old bytes");
  EXPECT_TRUE(test::zip_complete(dir.file("Q1.xlsx")));
  r = save(dir.file("plan.final.ods"), kGrid);
  EXPECT_EQ(r.out, "{\"path\":\"" + dir.file("plan.final.xlsx") + "\"}");

  // An xlsm target holds an ordinary workbook, without macros.
  r = save(dir.file("m.xlsm"), kGrid);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string types = test::zip_member(dir.file("m.xlsm"), "[Content_Types].xml").value_or("");
  EXPECT_NE(
      types.find("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"),
      std::string::npos);
  EXPECT_EQ(types.find("macroEnabled"), std::string::npos);

  // Empty documents: a workbook with Sheet1, but no delimited file.
  r = save(dir.file("empty.xlsx"), R"({"sheets":[]})");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(test::zip_member(dir.file("empty.xlsx"), "xl/workbook.xml")->find("name=\"Sheet1\""),
            std::string::npos);
  r = save(dir.file("empty.csv"), R"({"sheets":[]})");
  EXPECT_EQ(r.err, "There is nothing to save.\n");
  EXPECT_FALSE(exists(dir.file("empty.csv")));
  EXPECT_TRUE(test::save_leftovers(dir.path()).empty());

  // Tab files; an existing file is replaced.
  write_file(dir.file("t.tsv"), "old");
  r = save(dir.file("t.tsv"), R"({"sheets":[["A",[["a,b","c\td"]]],["B",[[1]]]]})");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("t.tsv")), "a,b\t\"c\td\"\n");
  // Paths in the output are JSON strings.
  r = save(dir.file("q\"uote.csv"), kGrid);
  EXPECT_EQ(r.out, "{\"path\":\"" + dir.path() + "/q\\\"uote.csv\"}");
  EXPECT_TRUE(test::save_leftovers(dir.path()).empty());
}

TEST(SheetWriteCli, WorkbookMessages) {
  TempDir dir;
  const std::string path = dir.file("book.xlsx");
  write_file(path, "old");
  // 16384 cells before the last: it lands in column 16385.
  std::string cells = "null";
  for (int i = 0; i < 16383; ++i) cells += ",null";
  struct Case {
    std::string request, message;
  } cases[] = {
      {R"({"sheets":[{"name":"Data","rows":[[1]]},{"name":"DATA","rows":[]}]})",
       "Couldn't save: Worksheet name 'data' has already been used in this workbook."},
      {R"({"sheets":[{"name":"","rows":[]},{"name":"","rows":[]}]})",
       "Couldn't save: Worksheet name 'sheet' has already been used in this workbook."},
      {R"({"sheets":[{"name":"'Plan","rows":[]}]})",
       "Worksheet name ''Plan' cannot start or end with an apostrophe."},
      {R"({"sheets":[{"name":"A","rows":[[)" + cells + ",1]]}]}",
       "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384)."},
      {R"({"sheets":[{"name":"A","rows":[[")" + std::string(32768, 'x') + R"("]]}]})",
       "String exceeds Excel's limit of 32,767 characters."},
  };
  for (const auto& c : cases) {
    ToolRun r = save(path, c.request);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(read_file(path), "old");
    EXPECT_TRUE(test::save_leftovers(dir.path()).empty());
  }
  // A null in the column past the last is fine.
  ToolRun r = save(path, R"({"sheets":[{"name":"A","rows":[[)" + cells + ",null]]}]}");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(SheetWriteCli, TargetIsADirectory) {
  TempDir dir;
  for (const char* name : {"table.csv", "Book.XLSX"}) {
    std::filesystem::create_directory(dir.file(name));
    ToolRun r = save(dir.file(name), kGrid);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Couldn't save: Is a directory (os error 21)\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(name)));
  }
  // The complete new file stays beside the target, in the private
  // directory of its save and under the target's own name.
  EXPECT_EQ(test::save_leftovers(dir.path()).size(), 2u);
  EXPECT_EQ(read_file(test::kept_file(dir.path(), "table.csv")), "1,x\n");
  EXPECT_TRUE(test::zip_complete(test::kept_file(dir.path(), "Book.XLSX")));
}

TEST(SheetWriteCli, ReadOnlyDirectory) {
  // Root ignores permission bits: run the tool as nobody.
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string scratch = dir.file("scratch");
  std::filesystem::create_directory(scratch);
  chmod(scratch.c_str(), 0777);
  std::string locked = dir.file("locked");
  std::filesystem::create_directory(locked);
  write_file(locked + "/t.csv", "old");
  write_file(locked + "/t.xlsx", "old");
  // The files themselves may be written; the directory may not.
  chmod((locked + "/t.csv").c_str(), 0666);
  chmod((locked + "/t.xlsx").c_str(), 0666);
  chmod(locked.c_str(), 0555);
  if (access(test::tool_path().c_str(), X_OK) != 0) GTEST_SKIP() << "tool not reachable";

  ToolRun csv = test::run_tool_as(65534, {"sheet-write", locked + "/t.csv"}, kGrid, scratch);
  EXPECT_EQ(csv.status, 1);
  EXPECT_EQ(csv.err, "Permission denied (os error 13)\n");
  ToolRun xlsx = test::run_tool_as(65534, {"sheet-write", locked + "/t.xlsx"}, kGrid, scratch);
  EXPECT_EQ(xlsx.status, 1);
  EXPECT_EQ(xlsx.err, "Couldn't save: Permission denied (os error 13)\n");
  EXPECT_EQ(read_file(locked + "/t.csv"), "old");
  EXPECT_EQ(read_file(locked + "/t.xlsx"), "old");
}

using test::big_request;

TEST(SheetWriteCli, FullFileSystem) {
  TempDir dir;
  std::string mnt = dir.file("small");
  std::filesystem::create_directory(mnt);
  test::SmallTmpfs fs(mnt, 16384);
  if (!fs.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";

  // Records that overflow the space while buffers are written: the error
  // alone, and the partial new file is removed.
  std::string row = "[\"" + std::string(1000, 'a') + "\"]";
  auto rows_of = [&](int n) {
    std::string s = R"({"sheets":[{"name":"A","rows":[)";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + row;
    return s + "]}]}";
  };
  ToolRun r = save(mnt + "/a.csv", rows_of(40));
  EXPECT_EQ(r.err, "No space left on device (os error 28)\n");
  EXPECT_FALSE(exists(mnt + "/a.csv"));
  EXPECT_TRUE(test::save_leftovers(mnt).empty());

  // Exactly two buffers fit; the failing write is the last, partial one:
  // a save failure, and the temporary file is removed. 17 records of 1001
  // bytes are 17017 bytes: two full buffers and 633 more.
  r = save(mnt + "/b.csv", rows_of(17));
  EXPECT_EQ(r.err, "Couldn't save: No space left on device (os error 28)\n");
  EXPECT_TRUE(test::save_leftovers(mnt).empty());
  EXPECT_FALSE(exists(mnt + "/b.csv"));

  // A workbook that does not fit.
  r = save(mnt + "/c.xlsx", big_request(3000, 4));
  EXPECT_EQ(r.err, "Couldn't save: No space left on device (os error 28)\n");
  EXPECT_TRUE(test::save_leftovers(mnt).empty());
  EXPECT_FALSE(exists(mnt + "/c.xlsx"));
}

TEST(SheetWriteCli, KilledMidSaveLeavesOldOrNew) {
  TempDir dir;
  const std::string request = dir.file("request.json");
  write_file(request, big_request(40000, 6));
  const std::string csv_request = dir.file("csv.json");
  write_file(csv_request, big_request(200000, 6));
  std::mt19937 rng(11);

  struct Target {
    std::string path;
    std::string request;
  } targets[] = {{dir.file("big.xlsx"), request}, {dir.file("big.csv"), csv_request}};
  for (const auto& t : targets) {
    // One uninterrupted save gives the complete new file and its duration.
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid =
        test::start_tool({"sheet-write", t.path}, t.request, dir.file("out"), dir.file("err"));
    int status = 0;
    waitpid(pid, &status, 0);
    auto full = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(read_file(dir.file("err")), "");
    std::string complete = read_file(t.path);
    std::vector<std::string> complete_parts = test::zip_names(t.path);
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(full).count());

    for (int round = 0; round < 8; ++round) {
      write_file(t.path, "old content");
      pid = test::start_tool({"sheet-write", t.path}, t.request, dir.file("out"), dir.file("err"));
      std::this_thread::sleep_for(std::chrono::milliseconds(rng() % (ms + 1)));
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      std::string now = read_file(t.path);
      if (now == "old content") continue;
      if (t.path.ends_with(".csv")) {
        EXPECT_EQ(now, complete) << "round " << round;
      } else {
        EXPECT_TRUE(test::zip_complete(t.path)) << "round " << round;
        // Same parts as the uninterrupted save (the bytes differ in the
        // creation time that the package records).
        EXPECT_EQ(test::zip_names(t.path), complete_parts) << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace tavok
