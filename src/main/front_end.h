// The command front end: picks the job from the arguments and turns its
// result into output bytes, a message line and the exit status.
#pragma once

#include <string>
#include <vector>

#include "base/job_result.h"

namespace tavok {

// Runs the job that `args` (the arguments after the program name) select.
JobResult dispatch(const std::vector<std::string>& args);

// Process set-up, dispatch, output and exit status for argc/argv.
int run_front_end(int argc, char** argv);

}  // namespace tavok
