#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "support/run_tool.h"

extern char** environ;

namespace tavok::test {
namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Everything the child needs, built before fork so that the child only
// calls what is safe between fork and exec.
struct ChildPlan {
  std::string program;
  std::vector<std::string> argv_text;
  std::vector<std::string> env_text;
  std::vector<char*> argv;
  std::vector<char*> envp;

  ChildPlan(const std::vector<std::string>& args, const ProcessOptions& o)
      : program(o.program.empty() ? tool_path() : o.program), argv_text(args) {
    argv_text.insert(argv_text.begin(), program);
    std::string asan_extra;
    if (kSanitized && o.sanitizer_rss_mib > 0) {
      asan_extra = "hard_rss_limit_mb=" + std::to_string(o.sanitizer_rss_mib);
    }
    bool asan_seen = false;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      if (!asan_extra.empty() && entry.rfind("ASAN_OPTIONS=", 0) == 0) {
        entry += ":" + asan_extra;
        asan_seen = true;
      }
      env_text.push_back(entry);
    }
    if (!asan_extra.empty() && !asan_seen) env_text.push_back("ASAN_OPTIONS=" + asan_extra);
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// Pipe ends for the streams that are not files; -1 where there is none.
struct Pipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};

  explicit Pipes(const ProcessOptions& o) {
    bool ok = true;
    if (o.stdin_path.empty()) ok = ok && pipe(in) == 0;
    if (o.stdout_path.empty()) ok = ok && pipe(out) == 0;
    if (o.stderr_path.empty()) ok = ok && pipe(err) == 0;
    if (!ok) throw std::runtime_error("pipe");
  }
  void close_all() {
    for (int* p : {in, out, err}) {
      for (int i = 0; i < 2; ++i) {
        if (p[i] >= 0) close(p[i]);
        p[i] = -1;
      }
    }
  }
};

// Puts the file `path` (or the pipe end `end`) on descriptor `target`.
bool attach(int target, const std::string& path, int flags, int end) {
  int fd = end;
  if (!path.empty()) {
    fd = open(path.c_str(), flags, 0666);
    if (fd < 0) return false;
  }
  if (fd >= 0 && dup2(fd, target) < 0) return false;
  if (!path.empty()) close(fd);
  return true;
}

[[noreturn]] void become_child(const ProcessOptions& o, Pipes& pipes, ChildPlan& plan) {
  const int write_flags = O_WRONLY | O_CREAT | O_TRUNC;
  if (!attach(0, o.stdin_path, O_RDONLY, pipes.in[0]) ||
      !attach(1, o.stdout_path, write_flags, pipes.out[1]) ||
      !attach(2, o.stderr_path, write_flags, pipes.err[1])) {
    _exit(126);
  }
  pipes.close_all();
  if (o.close_stdin) close(0);
  if (o.close_stdout) close(1);
  if (o.close_stderr) close(2);
  if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(127);
  if (!kSanitized && o.address_space_mib > 0) {
    rlimit as{};
    as.rlim_cur = as.rlim_max = static_cast<rlim_t>(o.address_space_mib) << 20;
    setrlimit(RLIMIT_AS, &as);
  }
  if (o.no_core) {
    rlimit core{};
    setrlimit(RLIMIT_CORE, &core);
  }
  if (o.uid >= 0) {
    auto id = static_cast<uid_t>(o.uid);
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(125);
  }
  // After setuid: the kernel refuses the exec of a process whose user was
  // already over its limit when it changed to that user.
  if (o.process_limit > 0) {
    rlimit nproc{};
    nproc.rlim_cur = nproc.rlim_max = static_cast<rlim_t>(o.process_limit);
    if (setrlimit(RLIMIT_NPROC, &nproc) != 0) _exit(125);
  }
  signal(SIGPIPE, SIG_DFL);
  execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
  _exit(127);
}

pid_t spawn(const std::vector<std::string>& args, const ProcessOptions& o, Pipes& pipes) {
  ChildPlan plan(args, o);
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) become_child(o, pipes, plan);
  return pid;
}

// Waits for the child, killing it once `deadline` seconds (0: none) have
// passed since `start`.
void reap(pid_t pid, double deadline, Clock::time_point start, int& status, rusage& usage,
          bool& timed_out) {
  for (;;) {
    pid_t got = wait4(pid, &status, deadline > 0 ? WNOHANG : 0, &usage);
    if (got == pid) return;
    if (got < 0 && errno != EINTR) throw std::runtime_error("wait4");
    if (got == 0) {
      if (!timed_out && since(start) > deadline) {
        timed_out = true;
        kill(pid, SIGKILL);
      }
      usleep(1000);
    }
  }
}

// Feeds standard input and collects the outputs until every pipe is closed.
void pump(pid_t pid, const std::string& input, Pipes& pipes, double deadline,
          Clock::time_point start, ProcessRun& run) {
  int in_fd = pipes.in[1], out_fd = pipes.out[0], err_fd = pipes.err[0];
  pipes.in[1] = pipes.out[0] = pipes.err[0] = -1;
  std::size_t written = 0;
  if (in_fd >= 0 && input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else if (in_fd >= 0) {
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  while (in_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
    if (deadline > 0 && !run.timed_out && since(start) > deadline) {
      run.timed_out = true;
      kill(pid, SIGKILL);
    }
    pollfd fds[3];
    int n = 0;
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), deadline > 0 ? 100 : -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_fd) {
        ssize_t w = write(in_fd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
        if (written == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
      } else {
        char buf[1 << 16];
        ssize_t r = read(fds[i].fd, buf, sizeof buf);
        std::string& dst = fds[i].fd == out_fd ? run.out : run.err;
        if (r > 0) {
          dst.append(buf, static_cast<std::size_t>(r));
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
          close(fds[i].fd);
          (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
        }
      }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd}) {
    if (fd >= 0) close(fd);
  }
}

}  // namespace

ProcessRun run_process(const std::vector<std::string>& args, const ProcessOptions& options) {
  return run_process(args, options, options.stdin_text);
}

ProcessRun run_process(const std::vector<std::string>& args, const ProcessOptions& options,
                       const std::string& stdin_text) {
  Pipes pipes(options);
  auto start = Clock::now();
  pid_t pid = spawn(args, options, pipes);
  // The parent keeps only its own ends.
  for (int* end : {&pipes.in[0], &pipes.out[1], &pipes.err[1]}) {
    if (*end >= 0) close(*end);
    *end = -1;
  }
  ProcessRun run;
  pump(pid, stdin_text, pipes, options.deadline_seconds, start, run);
  int status = 0;
  rusage usage{};
  reap(pid, options.deadline_seconds, start, status, usage, run.timed_out);
  run.wall_seconds = since(start);
  run.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_kib = static_cast<std::size_t>(usage.ru_maxrss);
  if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  return run;
}

ProcessRun run_shell(const std::string& command, const ProcessOptions& options) {
  ProcessOptions o = options;
  o.program = "/bin/sh";
  return run_process({"-c", command}, o);
}

pid_t start_process(const std::vector<std::string>& args, const ProcessOptions& options) {
  if (options.stdin_path.empty() || (options.stdout_path.empty() && !options.close_stdout) ||
      (options.stderr_path.empty() && !options.close_stderr)) {
    throw std::invalid_argument("start_process: the streams must be files");
  }
  Pipes pipes(options);
  pid_t pid = spawn(args, options, pipes);
  pipes.close_all();
  return pid;
}

bool wait_with_deadline(pid_t pid, double seconds, int& status) {
  rusage usage{};
  bool timed_out = false;
  reap(pid, seconds > 0 ? seconds : 1e-9, Clock::now(), status, usage, timed_out);
  return !timed_out;
}

}  // namespace tavok::test
