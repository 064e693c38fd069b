// Running the tool in ways run_tool does not: as an unprivileged user, or in
// the background so that it can be killed mid-save; and a small tmpfs that
// fills up.
#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/run_tool.h"

namespace tavok::test {

// Starts the tool with standard input from `stdin_path` and output to
// `out_path` and `err_path`, as user `uid` unless it is negative.
inline pid_t start_tool(const std::vector<std::string>& args, const std::string& stdin_path,
                        const std::string& out_path, const std::string& err_path, int uid = -1) {
  ProcessOptions o;
  o.stdin_path = stdin_path;
  o.stdout_path = out_path;
  o.stderr_path = err_path;
  o.uid = uid;
  return start_process(args, o);
}

// Runs the tool to the end as user `uid`, with files in `scratch` (a
// directory that user may not be able to write) for its streams. A run
// still going after `seconds` is killed and reported with status -1 and
// signal SIGKILL.
inline ToolRun run_tool_as(int uid, const std::vector<std::string>& args,
                           const std::string& stdin_text, const std::string& scratch,
                           double seconds = 120) {
  ProcessOptions o;
  o.stdin_path = scratch + "/stdin";
  o.stdout_path = scratch + "/stdout";
  o.stderr_path = scratch + "/stderr";
  o.uid = uid;
  o.deadline_seconds = seconds;
  write_file(o.stdin_path, stdin_text);
  ToolRun r = run_process(args, o);
  r.out = read_file(o.stdout_path);
  r.err = read_file(o.stderr_path);
  return r;
}

// A tmpfs of `bytes` mounted on `dir` for the life of the object; `ok()` is
// false where mounting is not permitted.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& dir, std::size_t bytes) : dir_(dir) {
    std::string opts = "size=" + std::to_string(bytes) + ",mode=0777";
    ok_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (ok_) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string dir_;
  bool ok_ = false;
};

}  // namespace tavok::test
