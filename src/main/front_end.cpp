#include "main/front_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string_view>

#include "base/file.h"
#include "base/stdin_text.h"
#include "base/utf8.h"
#include "main/jobs.h"

namespace tavok {

namespace {

// A closed standard descriptor would be taken by the next file the job
// opens; put the null device there instead.
void reopen_closed_std_fds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int got = open("/dev/null", O_RDWR);
      if (got != fd && got >= 0) {
        dup2(got, fd);
        close(got);
      }
    }
  }
}

JobResult run_job(const JobEntry& job, const std::vector<std::string>& args) {
  if (job.input == JobInput::None) return job.run_none();
  if (job.input == JobInput::Text) {
    auto text = read_stdin_text();
    if (!text) return JobResult::error(text.error());
    return JobResult::output(job.run_text(*text));
  }
  if (args.size() < 2) return JobResult::error("Which file?");
  const std::string& path = args[1];
  if (job.input == JobInput::Path) return job.run_path(path);
  auto text = read_stdin_text();
  if (!text) return JobResult::error(text.error());
  return job.run_path_text(path, *text);
}

}  // namespace

JobResult dispatch(const std::vector<std::string>& args) {
  const JobEntry* job = args.empty() ? nullptr : find_job(args[0]);
  if (job == nullptr) return JobResult::error(usage_line());
  return run_job(*job, args);
}

int run_front_end(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  reopen_closed_std_fds();

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (!utf8_valid(arg)) {
      std::string msg = "Argument " + std::to_string(i) + " is not valid UTF-8.\n";
      static_cast<void>(write_all(2, msg));
      return 1;
    }
    args.emplace_back(arg);
  }

  JobResult result;
  try {
    result = dispatch(args);
  } catch (const std::bad_alloc&) {
    // The last line of defence against a hostile input: the readers bound
    // what they allocate, but should one still run out of memory, the run
    // ends with one message like any other failure instead of an abort.
    result = JobResult::error("There is not enough memory to finish this job.");
  }
  if (result.ok) {
    // Output that cannot be written is given up quietly: the status stays.
    static_cast<void>(write_all(1, result.text));
    return 0;
  }
  result.text += '\n';
  static_cast<void>(write_all(2, result.text));
  return 1;
}

}  // namespace tavok
