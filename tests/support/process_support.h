// Running the tool in ways run_tool does not: as an unprivileged user, or in
// the background so that it can be killed mid-save; and a small tmpfs that
// fills up.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_tool.h"

namespace tavok::test {

// Starts the tool with standard input from `stdin_path` and output to
// `out_path` and `err_path`, as user `uid` unless it is negative.
inline pid_t start_tool(const std::vector<std::string>& args, const std::string& stdin_path,
                        const std::string& out_path, const std::string& err_path, int uid = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int in = open(stdin_path.c_str(), O_RDONLY);
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (uid >= 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(125);
  }
  std::string bin = tool_path();
  std::vector<std::string> copy = args;
  std::vector<char*> argv{bin.data()};
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

// Waits for `pid` at most `seconds`, then kills it; false when it had to.
inline bool wait_with_deadline(pid_t pid, double seconds, int& status) {
  for (int waited_ms = 0;; waited_ms += 10) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (waited_ms >= seconds * 1000) break;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// Runs the tool to the end as user `uid`, with files in `scratch` (a
// directory that user may not be able to write) for its streams. A run
// still going after `seconds` is killed and reported with status -1 and
// signal SIGKILL.
inline ToolRun run_tool_as(int uid, const std::vector<std::string>& args,
                           const std::string& stdin_text, const std::string& scratch,
                           double seconds = 120) {
  std::string in = scratch + "/stdin", out = scratch + "/stdout", err = scratch + "/stderr";
  write_file(in, stdin_text);
  pid_t pid = start_tool(args, in, out, err, uid);
  int status = 0;
  bool ended = wait_with_deadline(pid, seconds, status);
  ToolRun r;
  r.out = read_file(out);
  r.err = read_file(err);
  r.status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = !ended ? SIGKILL : WIFSIGNALED(status) ? WTERMSIG(status) : 0;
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
