// The one way the tests start a child process: the built tool (or any
// program), its standard streams from text, files or nothing, as another
// user, in another directory, with its address space limited, killed at a
// deadline, and measured. run_tool, run_tool_as, start_tool and run_bounded
// are the common shapes of it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tavok::test {

// Sanitizer builds run the same tests: their shadow memory rules out an
// address-space limit, and they are several times slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

struct ProcessOptions {
  std::string program;  // the executable; empty: the built tool
  // Standard input: `stdin_text` through a pipe, or the file `stdin_path`.
  std::string stdin_text;
  std::string stdin_path;
  // Standard output and error: collected through pipes, or written to these
  // files (created or truncated by the child before it drops privileges).
  std::string stdout_path;
  std::string stderr_path;
  bool close_stdin = false;  // start with descriptor 0 closed
  bool close_stdout = false;
  bool close_stderr = false;
  std::string cwd;  // working directory; empty: inherit
  int uid = -1;     // run as this user (and group of the same number); negative: as is
  // RLIMIT_AS of the child; 0: none. Ignored under the sanitizers, whose
  // shadow memory needs the space; `sanitizer_rss_mib` bounds them instead.
  std::size_t address_space_mib = 0;
  std::size_t sanitizer_rss_mib = 0;  // ASan's hard_rss_limit_mb; 0: none
  bool no_core = false;               // RLIMIT_CORE 0, for runs expected to crash or abort
  // RLIMIT_NPROC of the child, set after it has become `uid` (processes of
  // that user it may have: a limit reached stops it starting threads); 0: none.
  std::size_t process_limit = 0;
  double deadline_seconds = 0;  // wall clock until SIGKILL; 0: none
};

struct ProcessRun {
  std::string out;  // collected standard output (empty when written to a file)
  std::string err;
  int status = -1;  // exit status; -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;  // killed at the deadline
  double seconds = 0;      // processor time (user and system) of the child
  double wall_seconds = 0;
  // The child's peak resident set from wait4. Linux counts in it the memory
  // the child had between fork and exec, which is this test process's, so
  // it is an upper bound: the program's own peak plus at most the test's size.
  std::size_t peak_kib = 0;
};

// Runs `args` (after the program name) to its end under `options`.
ProcessRun run_process(const std::vector<std::string>& args, const ProcessOptions& options = {});
// The same with `stdin_text` as standard input in place of the options' own,
// for large inputs: a copy would count in the peak memory of the child,
// which starts as a copy of this process.
ProcessRun run_process(const std::vector<std::string>& args, const ProcessOptions& options,
                       const std::string& stdin_text);

// `command` run by /bin/sh, for tests that need a shell's redirections or
// pipelines.
ProcessRun run_shell(const std::string& command, const ProcessOptions& options = {});

// Starts `args` in the background and returns its pid, for tests that kill
// it or run several at once. Standard input must come from a file and the
// outputs must go to files (or be closed): nobody pumps pipes for it.
pid_t start_process(const std::vector<std::string>& args, const ProcessOptions& options);

// Waits for `pid` at most `seconds`, then kills it; false when it had to.
bool wait_with_deadline(pid_t pid, double seconds, int& status);

}  // namespace tavok::test
