// Saving as a careful user and a hostile neighbour see it: what others
// placed beside the target, permissions and owners, links, full disks,
// overlapping saves and signals. Runs as root and drops to nobody (65534)
// where a second user is needed.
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
using test::save_leftovers;
using test::TempDir;
using test::ToolRun;
using test::write_file;

constexpr int kNobody = 65534;
const std::string kGrid = R"({"sheets":[{"name":"A","rows":[[1,"x"]]}]})";
const std::string kGridRead = R"({"sheets":[{"name":"A","rows":[[1.0,"x"]],"truncated":false}]})";

std::string sheet_read(const std::string& path) {
  ToolRun r = run_tool({"sheet-read", path});
  return r.status == 0 ? r.out : "error: " + r.err;
}

// A directory that every user may write, as a shared project folder is.
std::string shared_dir(const TempDir& base, const std::string& name) {
  std::string d = base.file(name);
  std::filesystem::create_directory(d);
  chmod(d.c_str(), 0777);
  return d;
}

struct FileState {
  unsigned mode = 0;
  unsigned uid = 0;
  unsigned gid = 0;
};

FileState state_of(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return {static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

TEST(SafeSave, OccupiedTemporaryPaths) {
  TempDir base;
  chmod(base.path().c_str(), 0755);
  const std::string scratch = shared_dir(base, "scratch");
  enum class Kind { Symlink, Dangling, HardLink, Fifo, Directory, OthersFile };
  const struct {
    Kind kind;
    const char* what;
  } cases[] = {
      {Kind::Symlink, "symbolic link to the victim's file"},
      {Kind::Dangling, "dangling symbolic link"},
      {Kind::HardLink, "hard link to the victim's file"},
      {Kind::Fifo, "FIFO"},
      {Kind::Directory, "directory"},
      {Kind::OthersFile, "another user's 0666 file"},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const std::string ext : {"csv", "xlsx"}) {
      const std::string dir = shared_dir(base, "d" + std::to_string(n++));
      // The saver (nobody) owns the file that a neighbour (root) would like
      // it to overwrite.
      const std::string victim = dir + "/profile";
      write_file(victim, "precious");
      EXPECT_EQ(chown(victim.c_str(), kNobody, kNobody), 0);
      const std::string target = dir + "/book." + ext;
      // Where the neighbour expects a temporary file: the old fixed name,
      // and names shaped like the private directories.
      for (const std::string& spot :
           {target + ".tavok-tmp", dir + "/.tavok-000000000000", dir + "/.tavok-tmp"}) {
        switch (c.kind) {
          case Kind::Symlink:
            EXPECT_EQ(symlink(victim.c_str(), spot.c_str()), 0);
            break;
          case Kind::Dangling:
            EXPECT_EQ(
                symlink((dir + "/planted" + std::to_string(spot.size())).c_str(), spot.c_str()), 0);
            break;
          case Kind::HardLink:
            EXPECT_EQ(link(victim.c_str(), spot.c_str()), 0);
            break;
          case Kind::Fifo:
            mkfifo(spot.c_str(), 0666);
            break;
          case Kind::Directory:
            mkdir(spot.c_str(), 0777);
            break;
          case Kind::OthersFile:
            write_file(spot, "");
            chmod(spot.c_str(), 0666);
            break;
        }
      }
      ToolRun r = test::run_tool_as(kNobody, {"sheet-write", target}, kGrid, scratch, 5);
      SCOPED_TRACE(std::string(c.what) + ", " + ext);
      ASSERT_NE(r.signal, SIGKILL) << "the save hung";
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(victim), "precious");
      if (ext == "csv") {
        EXPECT_EQ(read_file(target), "1,x\n");
      } else {
        EXPECT_EQ(sheet_read(target), kGridRead);
      }
      EXPECT_EQ(state_of(target).uid, static_cast<unsigned>(kNobody));
      EXPECT_FALSE(exists(dir + "/planted" + std::to_string((target + ".tavok-tmp").size())));
      // Only the planted entries remain beside the target.
      EXPECT_EQ(save_leftovers(dir).size(), 2u);
    }
  }
}

TEST(SafeSave, PermissionsAndOwnerKept) {
  TempDir base;
  chmod(base.path().c_str(), 0755);
  const std::string scratch = shared_dir(base, "scratch");
  const mode_t mask = umask(022);
  umask(mask);
  struct Case {
    int saver;  // -1: root
    unsigned mode, uid, gid;
    bool saved;
    FileState after;  // when saved
  } cases[] = {
      // Root keeps everything, write-protected files included.
      {-1, 0600, 0, 0, true, {0600, 0, 0}},
      {-1, 0640, kNobody, kNobody, true, {0640, kNobody, kNobody}},
      {-1, 0444, 0, 0, true, {0444, 0, 0}},
      {-1, 0755, 0, kNobody, true, {0755, 0, kNobody}},
      // A user keeps the bits of their own file, and may not replace a file
      // that they may not write.
      {kNobody, 0600, kNobody, kNobody, true, {0600, kNobody, kNobody}},
      {kNobody, 0444, kNobody, kNobody, false, {}},
      {kNobody, 0644, 0, 0, false, {}},
      // Someone else's file that they may write: the file becomes theirs;
      // the group is kept where they belong to it, otherwise its members
      // get only what everyone else had.
      {kNobody, 0660, 0, kNobody, true, {0660, kNobody, kNobody}},
      {kNobody, 0666, 0, 0, true, {0666, kNobody, kNobody}},
      {kNobody, 0642, 0, 0, true, {0622, kNobody, kNobody}},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const std::string ext : {"csv", "xlsx"}) {
      const std::string dir = shared_dir(base, "d" + std::to_string(n++));
      const std::string target = dir + "/t." + ext;
      write_file(target, "old");
      EXPECT_EQ(chown(target.c_str(), c.uid, c.gid), 0);
      chmod(target.c_str(), c.mode);
      SCOPED_TRACE("mode " + std::to_string(c.mode) + " saver " + std::to_string(c.saver) + " " +
                   ext);
      ToolRun r = c.saver < 0 ? run_tool({"sheet-write", target}, kGrid)
                              : test::run_tool_as(c.saver, {"sheet-write", target}, kGrid, scratch);
      if (!c.saved) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Couldn't save: Permission denied (os error 13)\n");
        EXPECT_EQ(read_file(target), "old");
        EXPECT_EQ(state_of(target).mode, c.mode);
        continue;
      }
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(read_file(target), "old");
      FileState now = state_of(target);
      EXPECT_EQ(now.mode, c.after.mode);
      EXPECT_EQ(now.uid, c.after.uid);
      EXPECT_EQ(now.gid, c.after.gid);
      EXPECT_TRUE(save_leftovers(dir).empty());
    }
  }
  // A new file gets the usual mode under the umask.
  const std::string fresh = base.file("fresh.csv");
  ASSERT_EQ(run_tool({"sheet-write", fresh}, kGrid).status, 0);
  EXPECT_EQ(state_of(fresh).mode, 0666u & ~static_cast<unsigned>(mask));
}

TEST(SafeSave, SymbolicLinksStayLinks) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  write_file(dir.file("real/a.csv"), "old");
  chmod(dir.file("real/a.csv").c_str(), 0640);
  EXPECT_EQ(symlink("real/a.csv", dir.file("link.csv").c_str()), 0);
  EXPECT_EQ(symlink("link.csv", dir.file("chain.csv").c_str()), 0);
  EXPECT_EQ(symlink("real/new.xlsx", dir.file("dangling.xlsx").c_str()), 0);

  ToolRun r = run_tool({"sheet-write", dir.file("chain.csv")}, kGrid);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"path\":\"" + dir.file("chain.csv") + "\"}");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("chain.csv")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.csv")));
  EXPECT_EQ(read_file(dir.file("real/a.csv")), "1,x\n");
  EXPECT_EQ(state_of(dir.file("real/a.csv")).mode, 0640u);

  r = run_tool({"sheet-write", dir.file("dangling.xlsx")}, kGrid);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling.xlsx")));
  EXPECT_EQ(sheet_read(dir.file("real/new.xlsx")), kGridRead);
  EXPECT_TRUE(save_leftovers(dir.path()).empty());
  EXPECT_TRUE(save_leftovers(dir.file("real")).empty());

  EXPECT_EQ(symlink("loop2.csv", dir.file("loop1.csv").c_str()), 0);
  EXPECT_EQ(symlink("loop1.csv", dir.file("loop2.csv").c_str()), 0);
  r = run_tool({"sheet-write", dir.file("loop1.csv")}, kGrid);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Too many levels of symbolic links (os error 40)\n");
}

TEST(SafeSave, LinksPlantedByOthersAreNotFollowed) {
  // In a folder that several users may write, a neighbour's link must not
  // turn a save into an overwrite of the saver's own files.
  TempDir base;
  chmod(base.path().c_str(), 0755);
  const std::string scratch = shared_dir(base, "scratch");
  const std::string dir = shared_dir(base, "shared");
  const std::string victim = dir + "/profile";
  for (const std::string ext : {"csv", "xlsx"}) {
    write_file(victim, "precious");
    EXPECT_EQ(chown(victim.c_str(), kNobody, kNobody), 0);
    const std::string target = dir + "/book." + ext;
    std::filesystem::remove(target);
    EXPECT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    EXPECT_EQ(lchown(target.c_str(), 1234, 1234), 0);
    for (int saver : {kNobody, -1}) {
      ToolRun r = saver < 0 ? run_tool({"sheet-write", target}, kGrid)
                            : test::run_tool_as(saver, {"sheet-write", target}, kGrid, scratch);
      EXPECT_EQ(r.status, 1) << ext << " " << saver;
      EXPECT_EQ(r.err, "Couldn't save: Permission denied (os error 13)\n");
      EXPECT_EQ(read_file(victim), "precious");
      EXPECT_TRUE(std::filesystem::is_symlink(target));
    }
    // The saver's own link is followed.
    EXPECT_EQ(lchown(target.c_str(), kNobody, kNobody), 0);
    ToolRun r = test::run_tool_as(kNobody, {"sheet-write", target}, kGrid, scratch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(target));
  }
  EXPECT_TRUE(save_leftovers(dir).empty());
}

TEST(SafeSave, LongestNamesCanBeSaved) {
  TempDir dir;
  for (std::size_t len : {250u, 255u}) {
    for (const std::string ext : {".csv", ".xlsx"}) {
      std::string name = std::string(len - ext.size(), 'n') + ext;
      ToolRun r = run_tool({"sheet-write", dir.file(name)}, kGrid);
      EXPECT_EQ(r.status, 0) << len << ext << ": " << r.err;
      EXPECT_TRUE(exists(dir.file(name)));
    }
  }
}

// Both outcomes of a save under pressure: the new grid, read back cell for
// cell, or a failure that left the old file byte for byte.
void expect_new_or_old(const ToolRun& r, const std::string& target, const std::string& old_bytes,
                       const std::string& new_read) {
  if (r.status == 0) {
    EXPECT_EQ(sheet_read(target), new_read);
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("Couldn't save: ")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(read_file(target), old_bytes);
  }
}

TEST(SafeSave, FullScratchSpace) {
  TempDir dir;
  const std::string request = test::big_request(3000, 4);
  const std::string reference = dir.file("reference.xlsx");
  ASSERT_EQ(run_tool({"sheet-write", reference}, request).status, 0);
  const std::string want = sheet_read(reference);
  ASSERT_EQ(want.find("error"), std::string::npos);

  // A full TMPDIR is not the tool's business: its scratch space is beside
  // the target.
  std::string tmp = dir.file("tmp");
  std::filesystem::create_directory(tmp);
  {
    test::SmallTmpfs fs(tmp, 65536);
    if (!fs.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
    write_file(tmp + "/filler", std::string(65536, 'f'));
    const char* old_tmpdir = getenv("TMPDIR");
    std::string saved = old_tmpdir ? old_tmpdir : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    ToolRun r = run_tool({"sheet-write", dir.file("book.xlsx")}, request);
    if (old_tmpdir) {
      setenv("TMPDIR", saved.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sheet_read(dir.file("book.xlsx")), want);
  }

  // The target's own file system nearly full, at sizes around what the save
  // needs.
  bool saved_once = false, failed_once = false;
  for (std::size_t kib : {64, 128, 256, 384, 512, 768, 1024, 4096}) {
    std::string mnt = dir.file("fs" + std::to_string(kib));
    std::filesystem::create_directory(mnt);
    test::SmallTmpfs fs(mnt, kib * 1024);
    ASSERT_TRUE(fs.ok());
    const std::string target = mnt + "/book.xlsx";
    const std::string old_bytes = read_file(test::fixture("sheet_write/round_trip.xlsx"));
    write_file(target, old_bytes);
    ToolRun r = run_tool({"sheet-write", target}, request);
    SCOPED_TRACE(std::to_string(kib) + " KiB: " + r.err);
    expect_new_or_old(r, target, old_bytes, want);
    EXPECT_TRUE(save_leftovers(mnt).empty());
    (r.status == 0 ? saved_once : failed_once) = true;
  }
  EXPECT_TRUE(saved_once && failed_once);
}

TEST(SafeSave, OverlappingSavesLeaveOneCompleteVersion) {
  TempDir dir;
  const std::string grid_a = test::big_request(3000, 4, 1);
  const std::string grid_b = test::big_request(2000, 6, 2);
  write_file(dir.file("a.json"), grid_a);
  write_file(dir.file("b.json"), grid_b);
  // The complete versions, for comparison.
  std::string csv_a, csv_b, read_a, read_b;
  ASSERT_EQ(run_tool({"sheet-write", dir.file("ref.csv")}, grid_a).status, 0);
  csv_a = read_file(dir.file("ref.csv"));
  ASSERT_EQ(run_tool({"sheet-write", dir.file("ref.csv")}, grid_b).status, 0);
  csv_b = read_file(dir.file("ref.csv"));
  ASSERT_EQ(run_tool({"sheet-write", dir.file("ref.xlsx")}, grid_a).status, 0);
  read_a = sheet_read(dir.file("ref.xlsx"));
  ASSERT_EQ(run_tool({"sheet-write", dir.file("ref.xlsx")}, grid_b).status, 0);
  read_b = sheet_read(dir.file("ref.xlsx"));

  auto run_pair = [&](const std::string& first, const std::string& second) {
    pid_t p1 = test::start_tool({"sheet-write", first}, dir.file("a.json"), dir.file("out1"),
                                dir.file("err1"));
    pid_t p2 = test::start_tool({"sheet-write", second}, dir.file("b.json"), dir.file("out2"),
                                dir.file("err2"));
    int s1 = 0, s2 = 0;
    waitpid(p1, &s1, 0);
    waitpid(p2, &s2, 0);
    EXPECT_TRUE(WIFEXITED(s1) && WEXITSTATUS(s1) == 0) << read_file(dir.file("err1"));
    EXPECT_TRUE(WIFEXITED(s2) && WEXITSTATUS(s2) == 0) << read_file(dir.file("err2"));
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    run_pair(dir.file("same.csv"), dir.file("same.csv"));
    std::string got = read_file(dir.file("same.csv"));
    EXPECT_TRUE(got == csv_a || got == csv_b);
    run_pair(dir.file("same.xlsx"), dir.file("same.xlsx"));
    got = sheet_read(dir.file("same.xlsx"));
    EXPECT_TRUE(got == read_a || got == read_b) << got.substr(0, 200);
    // Names that differ only in case are two files, each with its own grid.
    run_pair(dir.file("d.csv"), dir.file("d.CSV"));
    EXPECT_EQ(read_file(dir.file("d.csv")), csv_a);
    EXPECT_EQ(read_file(dir.file("d.CSV")), csv_b);
  }
  EXPECT_TRUE(save_leftovers(dir.path()).empty());
}

TEST(SafeSave, SignalsRemoveTheTemporary) {
  TempDir dir;
  const std::string request = dir.file("request.json");
  write_file(request, test::big_request(60000, 6));
  const std::string target = dir.file("big.xlsx");
  const std::string csv = dir.file("big.csv");
  std::mt19937 rng(5);
  for (int round = 0; round < 6; ++round) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      const std::string& path = round % 2 ? csv : target;
      write_file(path, "old content");
      pid_t pid =
          test::start_tool({"sheet-write", path}, request, dir.file("out"), dir.file("err"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 300));
      kill(pid, sig);
      int status = 0;
      waitpid(pid, &status, 0);
      SCOPED_TRACE("signal " + std::to_string(sig) + " round " + std::to_string(round));
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), sig);
      }
      EXPECT_TRUE(save_leftovers(dir.path()).empty());
      std::string now = read_file(path);
      if (now != "old content" && path == target) {
        EXPECT_TRUE(test::zip_complete(path));
      }
    }
  }

  // A run killed outright leaves its private directory; a later save is not
  // disturbed by it, and leaves it alone.
  bool left = false;
  for (int round = 0; round < 5 && !left; ++round) {
    pid_t pid =
        test::start_tool({"sheet-write", target}, request, dir.file("out"), dir.file("err"));
    // Killed as soon as its private directory shows.
    int status = 0;
    while (save_leftovers(dir.path()).empty() && waitpid(pid, &status, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    left = !save_leftovers(dir.path()).empty();
  }
  ASSERT_TRUE(left);
  auto leftovers = save_leftovers(dir.path());
  for (const auto& l : leftovers) {
    std::string name = std::filesystem::path(l).filename().string();
    EXPECT_EQ(name.size(), 7u + 12u) << name;
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", 7), std::string::npos);
  }
  ASSERT_EQ(run_tool({"sheet-write", target}, kGrid).status, 0);
  EXPECT_EQ(sheet_read(target), kGridRead);
  EXPECT_EQ(save_leftovers(dir.path()), leftovers);
}

TEST(SafeSave, FailedWriteNeverReplaces) {
  // The read-back catches a package that does not hold the grid; here the
  // writer library is given a text it cannot store (a 32,767-character text
  // that only escaping makes too long is stored unescaped), and the save
  // must fail rather than change the cell.
  TempDir dir;
  const std::string target = dir.file("t.xlsx");
  write_file(target, "old");
  std::string text = "\\u0000" + std::string(32766, 'x');
  ToolRun r = run_tool({"sheet-write", target},
                       R"({"sheets":[{"name":"A","rows":[[")" + text + R"("]]}]})");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Couldn't save: the saved workbook does not read back as written (sheet 1 is missing "
            "cells)\n");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_TRUE(save_leftovers(dir.path()).empty());
}

}  // namespace
}  // namespace tavok
