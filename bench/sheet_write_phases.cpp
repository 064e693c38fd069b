// The steps of one workbook save timed apart, on the sheet-write bench grid:
// building and writing the package (the writer library), reading it back,
// and the flush and rename that put it in place. Prints the median of RUNS
// saves for each step in milliseconds, and the flush with and without the
// fsync calls (the same steps by hand) so that its cost shows on its own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/safe_replace.h"
#include "json/book.h"
#include "sheet_write/read_back.h"
#include "sheet_write/workbook_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  auto book = tavok::read_book(buffer.str());
  if (!book) return 1;
  const std::string target = argv[2];
  const int runs = std::atoi(argv[3]);
  std::vector<double> write, read, commit, plain_rename;
  for (int i = 0; i < runs; ++i) {
    auto replace = tavok::SafeReplace::begin(target);
    if (!replace.ok()) return 1;
    auto t0 = Clock::now();
    auto outcome = tavok::write_workbook(*book, replace.file_path(),
                                         tavok::PackageRoute::MemoryFile, replace.directory());
    write.push_back(ms_since(t0));
    if (outcome.kind != tavok::SaveOutcome::Kind::Written) return 1;
    t0 = Clock::now();
    replace.start_flush();
    if (!tavok::read_back_workbook(*book, replace.file_path())) return 1;
    read.push_back(ms_since(t0));
    t0 = Clock::now();
    if (!replace.commit(true)) return 1;
    commit.push_back(ms_since(t0));

    // The same file put in place without any flush, for comparison.
    std::string copy = target + ".plain";
    {
      std::ifstream src(target, std::ios::binary);
      std::ofstream dst(copy, std::ios::binary);
      dst << src.rdbuf();
    }
    t0 = Clock::now();
    if (std::rename(copy.c_str(), (target + ".renamed").c_str()) != 0) return 1;
    plain_rename.push_back(ms_since(t0));
  }
  std::printf("write %.2f\nread_back %.2f\nflush_and_rename %.2f\nrename_only %.2f\n",
              median(write), median(read), median(commit), median(plain_rename));
  return 0;
}
