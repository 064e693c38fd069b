// Runs the built tool on a hostile input with its resources bounded: the
// address space limited (the shell's `ulimit -v`) so that a runaway
// allocation fails inside the child instead of taking the machine, a
// wall-clock deadline after which the child is killed, and the child's peak
// resident memory and processor time measured. The time bound is on
// processor time (user and system), which a busy machine does not inflate;
// the deadline only catches hangs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/process.h"

namespace tavok::test {

inline constexpr std::size_t kMiB = 1 << 20;

// How many MiB an inflation bomb of "1 GiB" inflates to: under sanitizers,
// which read every byte several times slower, an eighth of that, which
// still passes every limit but the job's inflation budget.
inline constexpr std::size_t kBombMiB = kSanitized ? 128 : 1024;

// `unit` repeated until the text is at least `bytes` long.
inline std::string repeat(const std::string& unit, std::size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes) s += unit;
  return s;
}

struct Bounds {
  double seconds = 2.0;                  // processor time, release build
  std::size_t peak_mib = 256;            // peak resident memory, release build
  std::size_t address_space_mib = 1024;  // ulimit -v of the child (release build only)
};

// The limits every hostile input is run under.
inline constexpr std::size_t kAddressSpaceMiB = 1024;   // ulimit -v (release build only)
inline constexpr double kSanitizedSlowdown = 15.0;      // time bound factor under sanitizers
inline constexpr std::size_t kSanitizedExtraMiB = 768;  // shadow memory and quarantine

using BoundedRun = ProcessRun;

// Runs the tool with `args` and `stdin_text`; the wall-clock deadline is ten
// times the time bound (scaled under sanitizers) plus 10 s, so that a hang
// ends the test.
BoundedRun run_bounded(const std::vector<std::string>& args, const std::string& stdin_text,
                       const Bounds& bounds);

// gtest assertion text for a run that broke its bounds, or empty.
std::string bound_violations(const BoundedRun& run, const Bounds& bounds);

// The run ended with output and status 0, or with exactly one message line
// and status 1, within its bounds. `what` names the input in messages.
void expect_bounded(const BoundedRun& run, const Bounds& bounds, const std::string& what);

}  // namespace tavok::test
