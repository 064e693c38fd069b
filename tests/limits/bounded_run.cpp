/*
 * Runs the tool under limits derived from `Bounds` and turns the outcome into gtest failures. The
 * same two helpers scale the time and memory bounds for both the run and the later check, so the
 * two agree in sanitizer builds.
 */
#include "limits/bounded_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tavok::test {
namespace {

double time_bound(const Bounds& b) {
  return kSanitized ? b.seconds * kSanitizedSlowdown : b.seconds;
}
// The default 256 MiB becomes 1024 MiB under sanitizers.
std::size_t memory_bound_mib(const Bounds& b) {
  return kSanitized ? b.peak_mib + kSanitizedExtraMiB : b.peak_mib;
}

}  // namespace

BoundedRun run_bounded(const std::vector<std::string>& args, const std::string& stdin_text,
                       const Bounds& bounds) {
  ProcessOptions o;
  o.address_space_mib = bounds.address_space_mib;
  // The sanitizer's own resident-memory limit stops a runaway allocation
  // where the address space cannot be limited.
  o.sanitizer_rss_mib = memory_bound_mib(bounds) + 256;
  o.no_core = true;
  // The default 2 s gives 30 s, or 310 s under sanitizers.
  o.deadline_seconds = 10 * time_bound(bounds) + 10;
  return run_process(args, o, stdin_text);
}

std::string bound_violations(const BoundedRun& run, const Bounds& bounds) {
  std::string v;
  char line[200];
  if (run.timed_out) {
    std::snprintf(line, sizeof line, "killed at the deadline after %.1f s; ", run.wall_seconds);
    v += line;
  } else if (!kSanitized && run.seconds > time_bound(bounds)) {
    // Sanitizer builds check only that the run ends (the deadline above).
    std::snprintf(line, sizeof line, "took %.2f s of processor time, bound %.1f s; ", run.seconds,
                  time_bound(bounds));
    v += line;
  }
  // Equality passes. The message rounds down, so 262145 KiB against 256 MiB fails yet prints "peak
  // memory 256 MiB".
  if (run.peak_kib > memory_bound_mib(bounds) * 1024) {
    std::snprintf(line, sizeof line, "peak memory %zu MiB, bound %zu MiB; ", run.peak_kib / 1024,
                  memory_bound_mib(bounds));
    v += line;
  }
  return v;
}

void expect_bounded(const BoundedRun& run, const Bounds& bounds, const std::string& what) {
  EXPECT_EQ(bound_violations(run, bounds), "") << what;
  EXPECT_EQ(run.signal, 0) << what << ": " << run.err.substr(0, 2000);
  if (run.status == 0) {
    EXPECT_EQ(run.err, "") << what;
  } else {
    EXPECT_EQ(run.status, 1) << what;
    EXPECT_EQ(run.out, "") << what;
    // Must stop here: for an empty text, `find` and `size() - 1` both give `npos`, and the next
    // check would pass.
    ASSERT_FALSE(run.err.empty()) << what;
    // The first newline must be the last character, which means exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": " << run.err.substr(0, 2000);
  }
  std::printf("[ measured ] %-50s %7.3f s cpu %7.3f s wall %6zu MiB  status %d\n", what.c_str(),
              run.seconds, run.wall_seconds, run.peak_kib / 1024, run.status);
}

}  // namespace tavok::test
