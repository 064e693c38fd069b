// The jobs the front end offers: one row each, from which dispatch and the
// usage line both come.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/job_result.h"

namespace tavok {

// What a job is handed besides nothing at all.
enum class JobInput {
  None,         // no path, no standard input
  Text,         // the standard-input text
  Path,         // a path; the job reads standard input itself if it needs it
  PathAndText,  // a path, then the standard-input text
};

struct JobEntry {
  std::string_view name;
  JobInput input;
  // Exactly one of these is set, matching `input`.
  JobResult (*run_none)() = nullptr;
  std::string (*run_text)(std::string_view text) = nullptr;
  JobResult (*run_path)(std::string_view path) = nullptr;
  JobResult (*run_path_text)(std::string_view path, std::string_view text) = nullptr;
  // Listed in the usage line; `--version` is not.
  bool in_usage = true;
};

// The table, in the order the usage line names them.
std::span<const JobEntry> job_table();

// The job named `name` (compared byte for byte), or null.
const JobEntry* find_job(std::string_view name);

// "usage: tavok-kit " and the jobs: those taking a path first, joined by
// "|" before " <path>", then the others, each after " | ".
std::string usage_line();

}  // namespace tavok
