#include "main/jobs.h"

#include "annotate/annotate.h"
#include "markdown/markdown.h"
#include "sheet_read/sheet_read.h"
#include "sheet_write/sheet_write.h"

namespace tavok {

namespace {

JobResult version() {
  return JobResult::output(TAVOK_VERSION);
}

constexpr JobEntry kJobs[] = {
    {.name = "sheet-read", .input = JobInput::Path, .run_path = run_sheet_read},
    {.name = "sheet-write", .input = JobInput::Path, .run_path = run_sheet_write},
    {.name = "annotate", .input = JobInput::PathAndText, .run_path_text = run_annotate},
    {.name = "md", .input = JobInput::Text, .run_text = render_markdown_html},
    {.name = "md-blocks", .input = JobInput::Text, .run_text = markdown_block_list},
    {.name = "--version", .input = JobInput::None, .run_none = version, .in_usage = false},
};

bool takes_path(const JobEntry& job) {
  return job.input == JobInput::Path || job.input == JobInput::PathAndText;
}

}  // namespace

std::span<const JobEntry> job_table() {
  return kJobs;
}

const JobEntry* find_job(std::string_view name) {
  for (const JobEntry& job : kJobs) {
    if (job.name == name) return &job;
  }
  return nullptr;
}

std::string usage_line() {
  std::string line = "usage: tavok-kit ";
  bool first = true;
  for (const JobEntry& job : kJobs) {
    if (!job.in_usage || !takes_path(job)) continue;
    if (!first) line += '|';
    line += job.name;
    first = false;
  }
  line += " <path>";
  for (const JobEntry& job : kJobs) {
    if (!job.in_usage || takes_path(job)) continue;
    line += " | ";
    line += job.name;
  }
  return line;
}

}  // namespace tavok
