// The runner every command-line and limit test stands on: a fault here
// (a lost byte, a deadlock on full pipes, a limit not applied) would show
// as a fault of the tool, or hide one.
#include "support/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tavok::test {
namespace {

TEST(Process, StreamsAndEndings) {
  struct Case {
    const char* command;
    std::string out, err;
    int status, signal;
  } cases[] = {
      {"echo a; echo b >&2; exit 3", "a\n", "b\n", 3, 0},
      {"printf 'no line feed'", "no line feed", "", 0, 0},
      {"kill -TERM $$", "", "", -1, SIGTERM},
  };
  for (const Case& c : cases) {
    ProcessRun r = run_shell(c.command);
    EXPECT_EQ(r.out, c.out) << c.command;
    EXPECT_EQ(r.err, c.err) << c.command;
    EXPECT_EQ(r.status, c.status) << c.command;
    EXPECT_EQ(r.signal, c.signal) << c.command;
    EXPECT_FALSE(r.timed_out) << c.command;
  }
}

TEST(Process, LargeInputAndOutputAtOnce) {
  // More than any pipe holds, both ways: the runner must write and read
  // together.
  std::string input;
  for (int i = 0; input.size() < (8u << 20); ++i) input += std::to_string(i) + "\n";
  ProcessOptions o;
  o.stdin_text = input;
  ProcessRun r = run_shell("cat; cat /dev/null >&2", o);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == input) << r.out.size() << " of " << input.size() << " bytes";
}

TEST(Process, Options) {
  struct Case {
    const char* what;
    const char* command;
    ProcessOptions options;
    std::string out;
  };
  ProcessOptions cwd, closed, nobody, limited, no_core, one_process;
  cwd.cwd = "/";
  closed.close_stdout = true;
  closed.close_stdin = true;
  nobody.uid = 65534;
  limited.address_space_mib = 64;
  no_core.no_core = true;
  one_process.uid = 65534;
  one_process.process_limit = 1;
  const Case cases[] = {
      {"cwd", "pwd", cwd, "/\n"},
      {"closed descriptors",
       "for fd in 0 1; do test -e /proc/$$/fd/$fd && echo $fd open >&2 || echo $fd closed >&2; "
       "done",
       closed, ""},
      {"uid", "id -u; id -g; id -G", nobody, "65534\n65534\n65534\n"},
      {"address space", "ulimit -v", limited, kSanitized ? "unlimited\n" : "65536\n"},
      {"core", "ulimit -c", no_core, "0\n"},
      // Shell builtins only: the shell itself cannot start another process.
      {"process limit",
       "while read -r l; do case $l in 'Max processes'*) echo $l;; esac; done </proc/$$/limits",
       one_process, "Max processes 1 1 processes\n"},
  };
  for (const Case& c : cases) {
    ProcessRun r = run_shell(c.command, c.options);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
  ProcessRun r = run_shell(cases[1].command, closed);
  EXPECT_EQ(r.err, "0 closed\n1 closed\n");
}

TEST(Process, SanitizerMemoryLimitIsPassedOn) {
  ProcessOptions o;
  o.sanitizer_rss_mib = 300;
  ProcessRun r = run_shell("echo \"$ASAN_OPTIONS\"", o);
  bool passed = r.out.find("hard_rss_limit_mb=300") != std::string::npos;
  EXPECT_EQ(passed, kSanitized) << r.out;
}

TEST(Process, DeadlineKillsAHang) {
  ProcessOptions o;
  o.program = "/bin/sleep";
  o.deadline_seconds = 0.3;
  ProcessRun r = run_process({"30"}, o);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_EQ(r.status, -1);
  EXPECT_LT(r.wall_seconds, 10);
}

TEST(Process, MeasuresProcessorTime) {
  ProcessRun r = run_shell("i=0; while [ $i -lt 50000 ]; do i=$((i+1)); done");
  EXPECT_EQ(r.status, 0);
  EXPECT_GT(r.seconds, 0.0);
  EXPECT_GT(r.peak_kib, 0u);
}

TEST(Process, BackgroundRunWithFiles) {
  TempDir dir;
  write_file(dir.file("in"), "from a file\n");
  ProcessOptions o;
  o.program = "/bin/cat";
  o.stdin_path = dir.file("in");
  o.stdout_path = dir.file("out");
  o.stderr_path = dir.file("err");
  pid_t pid = start_process({}, o);
  int status = 0;
  ASSERT_TRUE(wait_with_deadline(pid, 10, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(dir.file("out")), "from a file\n");
  EXPECT_EQ(read_file(dir.file("err")), "");

  o.program = "/bin/sleep";
  pid = start_process({"30"}, o);
  EXPECT_FALSE(wait_with_deadline(pid, 0.2, status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace
}  // namespace tavok::test
