// Hostile Markdown of about 1 MiB on standard input of `md` and
// `md-blocks`: deep containers, long runs of unclosed openers, a table whose
// short rows are padded to a wide header. Each run ends within its bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "limits/bounded_run.h"

namespace tavok::test {
namespace {

struct Case {
  const char* what;
  std::string text;
  Bounds bounds;
};

TEST(MarkdownLimits, WorstShapesOfOneMebibyte) {
  const Case cases[] = {
      // A node per level: about 300 bytes of memory for each byte of input.
      {"a quote nested 1 Mi deep", repeat(">", kMiB) + " a\n", {2.0, 384}},
      {"a list nested 512 Ki deep", repeat("- ", kMiB) + "a\n", {2.0, 384}},
      {"lists nested by indentation",
       [] {
         std::string s;
         for (std::size_t i = 0; s.size() < kMiB; ++i)
           s += std::string(2 * (i % 700), ' ') + "- a\n";
         return s;
       }(),
       {}},
      {"1 Mi open brackets", repeat("[", kMiB), {}},
      {"1 Mi image openers", repeat("![", kMiB), {}},
      {"1 Mi stars", repeat("*", kMiB), {}},
      {"alternating emphasis", repeat("*a_", kMiB), {}},
      {"1 Mi backticks", repeat("`", kMiB), {}},
      {"backtick runs of growing length",
       [] {
         std::string s;
         for (std::size_t n = 1; s.size() < kMiB; ++n) s += std::string(n % 1500, '`') + "a";
         return s;
       }(),
       {}},
      {"unclosed link destinations", repeat("[a](", kMiB), {}},
      {"unclosed tags", repeat("<a ", kMiB), {}},
      {"unclosed comments", repeat("<!--", kMiB), {}},
      {"entities", repeat("&amp;&#x41;&nbsp;&bogus;", kMiB), {}},
      {"reference definitions and uses",
       repeat("[a]: /u\n", kMiB / 2) + repeat("[a] ", kMiB / 2),
       {}},
      {"footnote references", repeat("[^a]", kMiB) + "\n\n[^a]: x\n", {}},
      {"half a million blank-separated paragraphs", repeat("a\n\n", kMiB), {}},
      {"a table of 500 columns and 1000 full rows",
       repeat("|a", 500) + "|\n" + repeat("|-", 500) + "|\n" +
           repeat(repeat("|b", 500) + "|\n", kMiB - 4000),
       {}},
  };
  for (const Case& c : cases) {
    for (const char* job : {"md", "md-blocks"}) {
      BoundedRun run = run_bounded({job}, c.text, c.bounds);
      expect_bounded(run, c.bounds, std::string(job) + ": " + c.what);
      EXPECT_EQ(run.status, 0) << job << ": " << c.what << ": " << run.err.substr(0, 500);
    }
  }
}

// A header of 4000 columns and 1 MiB of one-cell rows: padding every row to
// the header's width would be 2 billion cells and 20 GB of HTML. A table
// pads a bounded number of cells; the rows after that are text.
TEST(MarkdownLimits, TableRowsPaddedToAWideHeader) {
  std::string text = repeat("|a", 4000) + "|\n" + repeat("|-", 4000) + "|\n" + repeat("b\n", kMiB);
  for (const char* job : {"md", "md-blocks"}) {
    BoundedRun run = run_bounded({job}, text, {});
    expect_bounded(run, {}, std::string(job) + ": table rows padded to a wide header");
    EXPECT_EQ(run.status, 0) << job;
  }
}

}  // namespace
}  // namespace tavok::test

namespace tavok::test {
namespace {

// Processor time of the fastest of three runs of `job` on `text`.
double fastest_run(const char* job, const std::string& text) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    BoundedRun run = run_bounded({job}, text, {30.0, 1024});
    EXPECT_EQ(run.status, 0) << job << ": " << run.err.substr(0, 500);
    best = std::min(best, run.seconds);
  }
  return best;
}

// Every line-ending form costs the same: four times the text takes about
// four times as long (a loose bound of six for a noisy, shared machine; a
// search that runs to the end of the text on every line makes it sixteen).
TEST(MarkdownLimits, LineEndingsScaleLinearly) {
  const std::size_t n = kSanitized ? kMiB / 4 : kMiB / 2;
  const struct {
    const char* what;
    std::string unit;
  } families[] = {
      {"carriage returns", "a\r"},
      {"carriage return line feeds", "a\r\n"},
      {"paragraphs between carriage returns", "a\rb\r\r"},
      {"line feeds after carriage returns", "a\r\r\nb\n\r"},
  };
  for (const auto& f : families) {
    for (const char* job : {"md", "md-blocks"}) {
      // A slow moment of the machine can spoil one measurement; a quadratic
      // cost spoils every one.
      double small = 0, large = 0;
      for (int attempt = 0; attempt < 3; ++attempt) {
        small = fastest_run(job, repeat(f.unit, n));
        large = fastest_run(job, repeat(f.unit, 4 * n));
        if (large < 6 * std::max(small, 0.005)) break;
      }
      EXPECT_LT(large, 6 * std::max(small, 0.005))
          << job << ": " << f.what << ": " << small << " s for n, " << large << " s for 4n";
    }
  }
}

}  // namespace
}  // namespace tavok::test
